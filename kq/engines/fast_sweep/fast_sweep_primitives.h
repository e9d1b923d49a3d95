#pragma once

// The fast sweep engine's precision and vector calls in this build: double
// precision through the x86-64 vector library (BasicFastSweepEngine's
// Primitives).

#include <algorithm>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/nco_tuner.h"
#include "platform_on_dsp/ipp/ipp_arithmetic.h"
#include "platform_on_dsp/ipp/ipp_complex.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

struct FastSweepPrimitives {
  using Value = double;
  using Trace = AlignedArray<double>;
  using Sample = Ipp64fc;
  using Ring = AlignedArray<Ipp64fc>;
  using Tuner = kq::Tuner;

  // Not initialised: every value is written before it is read or handed out.
  static Trace MakeTrace(int n) { return Trace(n); }
  static Ring MakeRing(int n) { return Ring(n); }
  static void Fill(double value, double* dst, int n) { std::fill_n(dst, n, value); }
  static void Conj(const Ipp64fc* src, Ipp64fc* dst, int n) { ippsConj_64fc(src, dst, n); }

  static void Add(const double* a, const double* b, double* dst, int n) { ippsAdd_64f(a, b, dst, n); }
  static void AddInPlace(const double* src, double* srcDst, int n) { ippsAdd_64f_I(src, srcDst, n); }
  static void MinEvery(const double* a, const double* b, double* dst, int n) { ippsMinEvery_64f(a, b, dst, n); }
  template <typename T>
  static void CopyTrace(const double* src, T* dst, int n) {
    kq::CopyTrace(src, dst, n);
  }
};

}  // namespace kq
