#pragma once

// Raw FFTW plans of the same lengths and planner flags as the FFT objects, so
// that a benchmark executable can show the cost of the object layer (plan
// selection, packing, scaling) as a ratio within one run. Lengths are
// 1 << state.range(0).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"

namespace bench {

// A length-n vector of T filled with a fixed, non-trivial pattern.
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

inline void RawFftwComplexForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  auto in = Filled<Cplx32f>(n);
  auto out = Filled<Cplx32f>(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in.mem),
                                      reinterpret_cast<fftwf_complex*>(out.mem), FFTW_FORWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.mem);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

inline void RawFftwRealForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  auto in = Filled<float>(n);
  auto out = Filled<Cplx32f>(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.mem, reinterpret_cast<fftwf_complex*>(out.mem), FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.mem);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace bench
