// FFT objects of the canonical build beside a raw FFTW plan of the same length
// and planner flags, so that the cost of the object layer (plan selection,
// packing, scaling) reads as a ratio within one run.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "dsp/fft.h"
#include "dsp/vector.h"

namespace {

template <typename T>
DSP::Vector<T> Filled(int64_t n) {
  DSP::Vector<T> v;
  v.resize(n);
  float* scalars = reinterpret_cast<float*>(v.mem);
  for (int64_t i = 0; i < n * static_cast<int64_t>(sizeof(T) / sizeof(float)); ++i) {
    scalars[i] = static_cast<float>((i * 7919) % 1000) * 1e-3f - 0.5f;
  }
  return v;
}

void BM_FFT_32fc_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32fc fft(order, DSP::FFTScaleNone);
  auto in = Filled<Cplx32f>(int64_t{1} << order);
  auto out = Filled<Cplx32f>(int64_t{1} << order);
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::DoNotOptimize(out.mem);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_RawFftwComplexForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  auto in = Filled<Cplx32f>(n);
  auto out = Filled<Cplx32f>(n);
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

void BM_FFT_32f_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32f fft(order, DSP::FFTScaleForward);
  auto in = Filled<float>(int64_t{1} << order);
  auto out = Filled<Cplx32f>(int64_t{1} << (order - 1));
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::DoNotOptimize(out.mem);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_RawFftwRealForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  auto in = Filled<float>(n);
  auto out = Filled<Cplx32f>(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.mem, reinterpret_cast<fftwf_complex*>(out.mem),
                                          FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.mem);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_FFT_32fc_Forward)->DenseRange(10, 16, 2);
BENCHMARK(BM_RawFftwComplexForward)->DenseRange(10, 16, 2);
BENCHMARK(BM_FFT_32f_Forward)->DenseRange(10, 16, 2);
BENCHMARK(BM_RawFftwRealForward)->DenseRange(10, 16, 2);
