// The polyphase interpolator of each resampling stage factor, with the tap
// count the plans give it, run alternately with a tight loop of fused
// multiply-adds (bench/support/fma_peak.h). fma_peak_share: the filter's lane
// multiply-adds per second (2 per tap and input: one per complex part, no
// inserted zero counted) over the loop's, median over the rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support/fma_peak.h"
#include "bench/support/rounds.h"
#include "dsp/fir_design.h"
#include "dsp/variants/qra/fir_interp.h"

namespace {

// One millisecond of client samples at 13.5 MS/s, the first stage's input
// at the highest rate that interpolates.
constexpr int kInputs = 13500;

void BM_Interpolator_FmaPeakShare(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const int taps = static_cast<int>(state.range(1));
  std::vector<Cplx32f> h(static_cast<size_t>(taps));
  DSP::GetLowpassFIRTaps_32fc(h.data(), taps, 0.5f / static_cast<float>(factor), DSP::WinBlackman, true);
  DSP::FIRInterp_32fc interp;
  interp.SetTaps(h.data(), taps, factor);
  std::vector<Cplx32f> in(kInputs);
  for (int i = 0; i < kInputs; ++i) in[i] = {static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f};
  std::vector<Cplx32f> out(static_cast<size_t>(kInputs) * factor);
  auto filter = [&] { interp.Filter(in.data(), out.data(), kInputs); };
  int64_t peakLanes = 0;
  auto peak = [&] { peakLanes = bench::FmaPeakBurst(); };
  std::vector<double> shares;
  for (auto _ : state) {
    const double filterSeconds = bench::RoundSeconds(filter, 1);
    const double peakSeconds = bench::RoundSeconds(peak, 1);
    const double filterLanes = 2.0 * taps * kInputs;
    shares.push_back((filterLanes / filterSeconds) / (static_cast<double>(peakLanes) / peakSeconds));
    state.SetIterationTime(filterSeconds);
  }
  state.counters["fma_peak_share"] = bench::Median(shares);
  state.SetItemsProcessed(state.iterations() * kInputs * factor);
}

}  // namespace

BENCHMARK(BM_Interpolator_FmaPeakShare)
    ->ArgNames({"factor", "taps"})
    ->Args({2, 65})
    ->Args({3, 65})
    ->Args({4, 129})
    ->Args({6, 129})
    ->Args({8, 257})
    ->Args({16, 513})
    ->UseManualTime();
