#pragma once

// Scalar helpers of the device libraries. They live in a namespace because
// the signal-processing library has functions of the same names that round
// differently (DSP::RoundToInt rounds half up by floor; this one truncates).

#include <bit>
#include <cstdint>

namespace instrument {

constexpr bool IsNan(double x) { return x != x; }

// False for both infinities and NaN.
constexpr bool IsFinite(double x) {
  return (std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull) < 0x7FF0000000000000ull;
}

constexpr bool IsOdd(int x) { return (x & 1) != 0; }

// Truncation of x + 0.5 toward zero: 2.5 gives 3, -2.7 gives -2, -0.6 gives 0.
// x + 0.5 must lie within the int range.
constexpr int RoundToInt(double x) { return static_cast<int>(x + 0.5); }

}  // namespace instrument
