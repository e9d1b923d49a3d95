#pragma once

// The branch-free double-precision base-10 logarithm behind the vector
// logarithm kernels; not part of the public interface.

#include <bit>
#include <cstdint>
#include <limits>

namespace DSP::detail {

// The constants of the reduction and of R, shared with the vector versions
// (log10_avx2.h, log10_avx512.h).
inline constexpr double kLogEven1 = 3.999999999940941908e-01;
inline constexpr double kLogEven2 = 2.222219843214978396e-01;
inline constexpr double kLogEven3 = 1.531383769920937332e-01;
inline constexpr double kLogOdd0 = 6.666666666666735130e-01;
inline constexpr double kLogOdd1 = 2.857142874366239149e-01;
inline constexpr double kLogOdd2 = 1.818357216161805012e-01;
inline constexpr double kLogOdd3 = 1.479819860511658591e-01;
inline constexpr double kLog10Of2High = 3.01029995663611771306e-01;  // low 13 bits zero: e · high is exact
inline constexpr double kLog10Of2Low = 3.69423907715893078616e-13;
inline constexpr double kInverseLn10 = 4.34294481903251816668e-01;

// Double-precision base-10 logarithm without branches, so that the loop around
// it vectorises (the C library's log10 is a call per element, and spectra
// convert every bin of every frame to decibels). x is split into 2^e · m with
// m in [√½, √2); with s = f / (2 + f) for f = m − 1, ln(m) = f − f²/2 +
// s (f²/2 + R(s²)), R a degree-7 minimax polynomial in s² (the textbook
// reduction: f²/2 is taken out so that the polynomial's error is scaled by s,
// not by f). The exponent's share e · log10 2 is added in two parts so that it
// keeps full precision for large e. Subnormal inputs are first scaled by 2^54
// so that the exponent field holds their true exponent.
inline double Log10Double(double x) {
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  constexpr double kSqrt2 = 1.4142135623730951;

  // Every value is computed on both sides and only selected, so the loop has
  // no control flow for the vectoriser to reject.
  const bool subnormal = x < kSmallestNormal;
  const uint64_t bits = std::bit_cast<uint64_t>(subnormal ? x * 0x1p54 : x);
  // The biased exponent field as a double without an integer conversion
  // (which baseline and AVX2 vectors lack for 64-bit lanes): placed in the
  // low mantissa bits of 2^52, it is that double minus 2^52, exactly.
  const double field = std::bit_cast<double>((bits >> 52) | 0x4330000000000000u) - 0x1p52;
  const double mantissa = std::bit_cast<double>((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);  // [1, 2)
  const bool upper = mantissa > kSqrt2;
  const double m = upper ? mantissa * 0.5 : mantissa;
  const double e = field - (subnormal ? 1023.0 + 54.0 : 1023.0) + (upper ? 1.0 : 0.0);

  const double f = m - 1.0;  // exact: m is within a factor of two of 1
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double even = w * (kLogEven1 + w * (kLogEven2 + w * kLogEven3));
  const double odd = z * (kLogOdd0 +
                          w * (kLogOdd1 + w * (kLogOdd2 + w * kLogOdd3)));
  const double halfF2 = 0.5 * f * f;
  const double lnM = f - (halfF2 - s * (halfF2 + odd + even));
  double result = e * kLog10Of2High + (e * kLog10Of2Low + lnM * kInverseLn10);

  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  result = x == kInf ? kInf : result;
  result = x == 0.0 ? -kInf : result;
  result = x < 0.0 ? kNaN : result;
  return x != x ? x : result;  // NaN stays NaN
}

}  // namespace DSP::detail
