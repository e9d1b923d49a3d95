#pragma once

// The fast sweep engine's precision and vector calls in the ARM build:
// single precision through this build's portable primitives
// (kq::BasicFastSweepEngine's Primitives).

#include <cstddef>
#include <memory>

#include "kq/arm/engines/shared/copy_trace.h"
#include "kq/arm/engines/shared/nco_tuner.h"
#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {

struct FastSweepPrimitives {
  using Value = float;
  using Trace = std::unique_ptr<float[]>;
  using Sample = Complex32;
  using Ring = std::unique_ptr<Complex32[]>;
  using Tuner = kqarm::Tuner;

  // Zeroed, so that nothing uninitialised is ever handed out, even from a
  // packet that never came.
  static Trace MakeTrace(int n) { return std::make_unique<float[]>(static_cast<std::size_t>(n)); }
  static Ring MakeRing(int n) { return std::make_unique<Complex32[]>(static_cast<std::size_t>(n)); }
  static void Fill(double value, float* dst, int n) { VTippsSet_32f(static_cast<float>(value), dst, n); }
  static void Conj(const Complex32* src, Complex32* dst, int n) { VTippsConj_32fc(src, dst, n); }

  static void Add(const float* a, const float* b, float* dst, int n) { VTippsAdd_32f(a, b, dst, n); }
  static void AddInPlace(const float* src, float* srcDst, int n) { VTippsAdd_32f(src, srcDst, srcDst, n); }
  static void MinEvery(const float* a, const float* b, float* dst, int n) { VTippsMinEvery_32f(a, b, dst, n); }
  template <typename T>
  static void CopyTrace(const float* src, T* dst, int n) {
    kqarm::CopyTrace(src, dst, n);
  }
};

}  // namespace kqarm
