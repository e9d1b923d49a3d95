#pragma once

// The block transform's output in the units an FFT of either build is set
// to, negative frequencies first (negative_frequencies_first.h): magnitude,
// power, or power in dB, raised to the power floor first (power_floor.h).
// The ARM build runs it in single precision with its own primitives.
//
// Primitives is the build's vector calls over Sample (complex) and Value:
//   Magnitude(src, dst, n), PowerSpectr(src, dst, n)  per complex bin
//   LnInPlace(values, n), MulCInPlace(c, values, n)   in place

#include "kq/engines/shared/power_floor.h"

namespace kq {

// out = the n-bin spectrum of work as magnitudes, or else as powers, in dB
// when db is set; n even, out distinct from work.
template <class Primitives, class Sample, class Value>
void BinLevelsNegativeFirst(const Sample* work, Value* out, int n, bool magnitude, bool db) {
  // 10 log10(x) = ln(x) x this.
  constexpr Value kTenLog10OfE = static_cast<Value>(4.342944819032518);
  const int half = n / 2;
  if (magnitude) {
    Primitives::Magnitude(work + half, out, half);
    Primitives::Magnitude(work, out + half, half);
    return;
  }
  Primitives::PowerSpectr(work + half, out, half);
  Primitives::PowerSpectr(work, out + half, half);
  if (db) {
    RaiseToPowerFloor(out, n);
    Primitives::LnInPlace(out, n);
    Primitives::MulCInPlace(kTenLog10OfE, out, n);
  }
}

}  // namespace kq
