#pragma once

// The broadband sweep engine's precision and arrays in this build: double
// precision in aligned arrays (BasicBroadbandSweepEngine's Primitives).

#include <algorithm>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/sweep_steps.h"

namespace kq {

struct BroadbandSweepPrimitives {
  using Level = double;
  template <typename T>
  using Array = AlignedArray<T>;

  // Not initialised: a reply is cleared before each read, and readings and
  // points are written before they are read.
  template <typename T>
  static Array<T> MakeArray(int n) {
    return Array<T>(n);
  }
  static void Fill(double value, double* dst, int n) { std::fill_n(dst, n, value); }
  template <typename T>
  static void CopyTrace(const double* src, T* dst, int n) {
    kq::CopyTrace(src, dst, n);
  }
};

}  // namespace kq
