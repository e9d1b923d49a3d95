// The zr build's complex FFT (forward divided by N) beside a raw FFTW plan of
// the same length and planner flags.

#include <benchmark/benchmark.h>

#include "bench/support/raw_fftw.h"
#include "dsp/fft.h"

namespace {

void BM_ZrFFT_32fc_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32fc fft(order);
  auto in = bench::Filled<Cplx32f>(int64_t{1} << order);
  auto out = bench::Filled<Cplx32f>(int64_t{1} << order);
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::DoNotOptimize(out.mem);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

}  // namespace

BENCHMARK(BM_ZrFFT_32fc_Forward)->DenseRange(10, 16, 2);
BENCHMARK(bench::RawFftwComplexForward)->DenseRange(10, 16, 2);
BENCHMARK_MAIN();
