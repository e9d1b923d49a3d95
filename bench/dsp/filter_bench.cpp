// The decimating complex FIR filter as the I/Q engines run it: 2049 taps
// before decimating by 8 or 16, in input samples per second. The engines'
// highest software-decimated input rate is 6.25 MS/s; the filter must keep up
// with four times that on one core.

#include <benchmark/benchmark.h>

#include <vector>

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

void BM_FIR_32fc_Filter(benchmark::State& state) {
  std::vector<Cplx32f> taps(kTaps);
  DSP::GetLowpassFIRTaps_32fc(taps.data(), kTaps, 0.05f, DSP::WinBlackman, true);
  DSP::FIR_32fc fir(taps.data(), kTaps);
  std::vector<Cplx32f> buffer(kBlock, Cplx32f{0.25f, -0.5f});
  for (auto _ : state) {
    fir.Filter(buffer.data(), buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_FIR_32fc_FilterSampleDown)->Arg(8)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(4096);
BENCHMARK(BM_FIR_32fc_Filter);
