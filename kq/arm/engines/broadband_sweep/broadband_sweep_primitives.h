#pragma once

// The broadband sweep engine's precision and arrays in the ARM build: single
// precision through this build's portable primitives
// (kq::BasicBroadbandSweepEngine's Primitives).

#include <cstddef>
#include <memory>

#include "kq/arm/engines/shared/copy_trace.h"
#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {

struct BroadbandSweepPrimitives {
  using Level = float;
  template <typename T>
  using Array = std::unique_ptr<T[]>;

  // Zeroed, so that nothing read from them is ever uninitialised.
  template <typename T>
  static Array<T> MakeArray(int n) {
    return std::make_unique<T[]>(static_cast<std::size_t>(n));
  }
  static void Fill(double value, float* dst, int n) { VTippsSet_32f(static_cast<float>(value), dst, n); }
  template <typename T>
  static void CopyTrace(const float* src, T* dst, int n) {
    kqarm::CopyTrace(src, dst, n);
  }
};

}  // namespace kqarm
