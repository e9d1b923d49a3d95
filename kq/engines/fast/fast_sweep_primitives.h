#pragma once

// The fast sweep engine's precision and vector calls in this build: double
// precision through the x86-64 vector library (BasicFastSweepEngine's
// Primitives).

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/sweep_steps.h"
#include "platform/ipp/ipp_arithmetic.h"

namespace kq {

struct FastSweepPrimitives {
  using Value = double;
  using Trace = AlignedArray<double>;

  static void Add(const double* a, const double* b, double* dst, int n) { ippsAdd_64f(a, b, dst, n); }
  static void AddInPlace(const double* src, double* srcDst, int n) { ippsAdd_64f_I(src, srcDst, n); }
  static void MinEvery(const double* a, const double* b, double* dst, int n) { ippsMinEvery_64f(a, b, dst, n); }
  template <typename T>
  static void CopyTrace(const double* src, T* dst, int n) {
    kq::CopyTrace(src, dst, n);
  }
};

}  // namespace kq
