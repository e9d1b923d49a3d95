// The zr build's complex FFT (forward divided by N) beside a raw FFTW plan of
// the same length and planner flags.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "dsp/fft.h"
#include "dsp/vector.h"

namespace {

DSP::Vector<Cplx32f> Filled(int n) {
  DSP::Vector<Cplx32f> v;
  v.resize(n);
  for (int i = 0; i < n; ++i) {
    v.mem[i] = {static_cast<float>(i % 17) * 0.05f, static_cast<float>(i % 5) * -0.1f};
  }
  return v;
}

void BM_ZrFFT_32fc_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32fc fft(order);
  auto in = Filled(1 << order);
  auto out = Filled(1 << order);
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::DoNotOptimize(out.mem);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_RawFftwComplexForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  auto in = Filled(n);
  auto out = Filled(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in.mem),
                                      reinterpret_cast<fftwf_complex*>(out.mem), FFTW_FORWARD,
                                      FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.mem);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_ZrFFT_32fc_Forward)->DenseRange(10, 16, 2);
BENCHMARK(BM_RawFftwComplexForward)->DenseRange(10, 16, 2);
BENCHMARK_MAIN();
