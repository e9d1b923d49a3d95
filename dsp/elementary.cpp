#include "dsp/elementary.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/detail/elementwise.h"

namespace DSP {
namespace {

using detail::Unary;

// Single-precision natural logarithm without branches, so that the loop
// around it vectorises (the C library's logf is a call per element). x is
// split into 2^e · m with m in [√½, √2), and ln(m) = ln(1 + f) comes from a
// degree-9 minimax polynomial in f; ln 2 is added in two parts so that e · ln 2
// keeps full precision. Subnormal inputs are first scaled by 2^23 so that the
// exponent field holds their true exponent.
inline float LogFloat(float x) {
  constexpr float kSmallestNormal = std::numeric_limits<float>::min();
  // Every value is computed on both sides and only selected, so the loop has
  // no control flow for the vectoriser to reject.
  const bool subnormal = x < kSmallestNormal;
  const float scaledUp = x * 8388608.0f;
  const uint32_t bits = std::bit_cast<uint32_t>(subnormal ? scaledUp : x);
  int32_t exponent = static_cast<int32_t>(bits >> 23) - 127 - (subnormal ? 23 : 0);
  const float mantissa = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);  // [1, 2)
  const bool upper = mantissa > 1.41421356f;
  const float halved = mantissa * 0.5f;
  const float m = upper ? halved : mantissa;
  exponent += upper ? 1 : 0;

  const float f = m - 1.0f;  // exact: m is within a factor of two of 1
  const float f2 = f * f;
  float p = 7.0376836292e-2f;
  p = p * f - 1.1514610310e-1f;
  p = p * f + 1.1676998740e-1f;
  p = p * f - 1.2420140846e-1f;
  p = p * f + 1.4249322787e-1f;
  p = p * f - 1.6668057665e-1f;
  p = p * f + 2.0000714765e-1f;
  p = p * f - 2.4999993993e-1f;
  p = p * f + 3.3333331174e-1f;
  const float e = static_cast<float>(exponent);
  float y = f * f2 * p;
  y += -2.12194440e-4f * e;  // low part of ln 2
  y += -0.5f * f2;
  float result = f + y;
  result += 0.693359375f * e;  // high part of ln 2, exact in float

  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  result = x == kInf ? kInf : result;
  result = x == 0.0f ? -kInf : result;
  result = x < 0.0f ? kNaN : result;
  return x != x ? x : result;  // NaN stays NaN
}

DSP_FMA_KERNEL void LnFloat(const float* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = LogFloat(src[i]);
  }
}

void Ln(const float* src, float* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    LnFloat(src, dst, len);
  }
}

constexpr auto kSqrt = [](auto x) { return std::sqrt(x); };
constexpr auto kExp = [](auto x) { return std::exp(x); };

}  // namespace

void Sqrt_32f(const float* src, float* dst, int len) { Unary(src, dst, len, kSqrt); }
void Sqrt_32f_A11(const float* src, float* dst, int len) { Unary(src, dst, len, kSqrt); }
void Sqrt_64f(const double* src, double* dst, int len) { Unary(src, dst, len, kSqrt); }

void Ln_32f(const float* src, float* dst, int len) { Ln(src, dst, len); }
void Ln_32f_A11(const float* src, float* dst, int len) { Ln(src, dst, len); }
void Ln_64f(const double* src, double* dst, int len) {
  Unary(src, dst, len, [](double x) { return std::log(x); });
}

void Exp_32f(const float* src, float* dst, int len) { Unary(src, dst, len, kExp); }
void Exp_64f(const double* src, double* dst, int len) { Unary(src, dst, len, kExp); }
void Exp_32f_I(float* buf, int len) { Unary(buf, buf, len, kExp); }

}  // namespace DSP
