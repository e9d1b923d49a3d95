#pragma once

// The reference beside every FFT object: a raw FFTW plan of the same length,
// made with FFTW_MEASURE on SIMD-aligned arrays, run through fftwf_execute.
// That is the best FFTW does on this machine, so an object's ratio to it in
// one run shows the whole cost of the object (plan choice, packing, scaling).
// Lengths are 1 << state.range(0).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_plan_cache.h"

namespace bench {

// Fills v with a fixed, non-trivial pattern, in place.
template <typename T>
void Fill(DSP::Vector<T>& v) {
  float* scalars = reinterpret_cast<float*>(v.mem);
  for (int64_t i = 0; i < v.capacity * static_cast<int64_t>(sizeof(T) / sizeof(float)); ++i) {
    scalars[i] = static_cast<float>((i * 7919) % 1000) * 1e-3f - 0.5f;
  }
}

// A length-n vector of T (64-byte aligned), filled.
template <typename T>
DSP::Vector<T> Filled(int64_t n) {
  DSP::Vector<T> v;
  v.resize(n);
  Fill(v);
  return v;
}

// Times `plan` (made by the caller on the arrays it fills) and destroys it.
inline void RunRawPlan(benchmark::State& state, fftwf_plan plan, int64_t n) {
  if (!plan) {
    state.SkipWithError("FFTW could not plan");
    return;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

// Measuring overwrites the arrays, so they are filled after planning.
inline void RawFftwComplexForward(benchmark::State& state, bool inPlace) {
  const int n = 1 << state.range(0);
  DSP::Vector<Cplx32f> in, out;
  in.resize(n);
  out.resize(n);
  auto* fin = reinterpret_cast<fftwf_complex*>(in.mem);
  auto* fout = inPlace ? fin : reinterpret_cast<fftwf_complex*>(out.mem);
  platform::fftw::UseThreadSafePlanners();
  fftwf_plan plan = fftwf_plan_dft_1d(n, fin, fout, FFTW_FORWARD, FFTW_MEASURE);
  Fill(in);
  RunRawPlan(state, plan, n);
}

// The reference beside a sweep: `transforms` forward transforms of n points
// per iteration, in the placement the sweep's steps use.
inline void RunRawPlanRepeated(benchmark::State& state, int n, int64_t transforms, bool inPlace) {
  DSP::Vector<Cplx32f> in, out;
  in.resize(n);
  if (!inPlace) out.resize(n);
  auto* fin = reinterpret_cast<fftwf_complex*>(in.mem);
  auto* fout = inPlace ? fin : reinterpret_cast<fftwf_complex*>(out.mem);
  platform::fftw::UseThreadSafePlanners();
  fftwf_plan plan = fftwf_plan_dft_1d(n, fin, fout, FFTW_FORWARD, FFTW_MEASURE);
  if (!plan) {
    state.SkipWithError("FFTW could not plan");
    return;
  }
  Fill(in);
  for (auto _ : state) {
    for (int64_t i = 0; i < transforms; ++i) fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * transforms * n);
}

inline void RawFftwComplexForwardOutOfPlace(benchmark::State& state) { RawFftwComplexForward(state, false); }
inline void RawFftwComplexForwardInPlace(benchmark::State& state) { RawFftwComplexForward(state, true); }

inline void RawFftwRealForward(benchmark::State& state) {
  const int n = 1 << state.range(0);
  DSP::Vector<float> in;
  DSP::Vector<Cplx32f> out;
  in.resize(n);
  out.resize(n / 2 + 1);
  platform::fftw::UseThreadSafePlanners();
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(n, in.mem, reinterpret_cast<fftwf_complex*>(out.mem), FFTW_MEASURE);
  Fill(in);
  RunRawPlan(state, plan, n);
}

}  // namespace bench
