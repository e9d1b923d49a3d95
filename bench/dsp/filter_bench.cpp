// The decimating complex FIR filter as the I/Q engines run it: 2049 taps
// before decimating by 8 or 16, in input samples per second. The engines'
// highest software-decimated input rate is 6.25 MS/s; the filter must keep up
// with four times that on one core.
//
// BM_DirectFir_FmaPeakShare runs the direct form (decimating, and at full
// rate below 33 taps) alternately with a tight loop of fused multiply-adds
// (bench/support/fma_peak.h) and reports fma_peak_share: the filter's lane
// multiply-adds per second (2 per tap and output: one per complex slot) over
// the loop's, median over the rounds.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/fma_peak.h"
#include "bench/support/rounds.h"
#include "dsp/filter_fir.h"
#include "dsp/fir_design.h"

namespace {

constexpr int kTaps = 2049;
constexpr int kBlock = 16384;

void BM_FIR_32fc_FilterSampleDown(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  std::vector<Cplx32f> taps(kTaps);
  DSP::GetLowpassFIRTaps_32fc(taps.data(), kTaps, 0.45f / static_cast<float>(factor),
                              DSP::WinBlackman, true);
  DSP::FIR_32fc fir(taps.data(), kTaps);
  std::vector<Cplx32f> in(kBlock, Cplx32f{0.25f, -0.5f});
  std::vector<Cplx32f> out(kBlock);
  int phase = 0;
  for (auto _ : state) {
    int kept = 0;
    fir.FilterSampleDown(in.data(), kBlock, out.data(), &kept, factor, &phase);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["realtime_factor_6.25MSps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock / 6.25e6,
      benchmark::Counter::kIsRate);
}

// The overlap-save form at full rate, per call size: its block takes 14336
// new samples (2049 taps), so 14336 and 28672 are whole blocks, the others
// end on a partial one.
void BM_FIR_32fc_Filter(benchmark::State& state) {
  const int callSize = static_cast<int>(state.range(0));
  std::vector<Cplx32f> taps(kTaps);
  DSP::GetLowpassFIRTaps_32fc(taps.data(), kTaps, 0.05f, DSP::WinBlackman, true);
  DSP::FIR_32fc fir(taps.data(), kTaps);
  std::vector<Cplx32f> buffer(static_cast<size_t>(callSize), Cplx32f{0.25f, -0.5f});
  for (auto _ : state) {
    fir.Filter(buffer.data(), buffer.data(), callSize);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * callSize);
}

// Arguments: taps, factor (1: full rate). Every pair listed runs the direct
// form.
void BM_DirectFir_FmaPeakShare(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  const int factor = static_cast<int>(state.range(1));
  std::vector<Cplx32f> h(static_cast<size_t>(taps));
  DSP::GetLowpassFIRTaps_32fc(h.data(), taps, 0.45f / static_cast<float>(factor), DSP::WinBlackman, true);
  DSP::FIR_32fc fir(h.data(), taps);
  std::vector<Cplx32f> in(kBlock);
  for (int i = 0; i < kBlock; ++i) in[i] = {static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f};
  std::vector<Cplx32f> out(kBlock);
  int phase = 0;
  int kept = 0;
  auto filter = [&] { fir.FilterSampleDown(in.data(), kBlock, out.data(), &kept, factor, &phase); };
  int64_t peakLanes = 0;
  auto peak = [&] { peakLanes = bench::FmaPeakBurst(); };
  // About a millisecond per round on each side.
  const int calls = std::max(1, static_cast<int>(2e6 * factor / (double{kBlock} * taps)));
  std::vector<double> shares;
  for (auto _ : state) {
    const double filterSeconds = bench::RoundSeconds(filter, calls);
    const double peakSeconds = bench::RoundSeconds(peak, 1);
    const double filterLanes = 2.0 * taps * (double{kBlock} / factor) * calls;
    shares.push_back((filterLanes / filterSeconds) / (static_cast<double>(peakLanes) / peakSeconds));
    state.SetIterationTime(filterSeconds / calls);
  }
  state.counters["fma_peak_share"] = bench::Median(shares);
  state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_FIR_32fc_FilterSampleDown)->Arg(8)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(4096);
BENCHMARK(BM_FIR_32fc_Filter)->Arg(1024)->Arg(4096)->Arg(14336)->Arg(16384)->Arg(28672);
BENCHMARK(BM_DirectFir_FmaPeakShare)
    ->ArgNames({"taps", "factor"})
    ->Args({2049, 16})
    ->Args({2049, 64})
    ->Args({129, 4})
    ->Args({65, 2})
    ->Args({31, 1})
    ->Args({17, 1})
    ->UseManualTime();
