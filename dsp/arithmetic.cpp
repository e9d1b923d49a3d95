/*
 * Combines arrays element by element, with no state kept between calls. Each function except
 * Mul_32fc hands its pointers, its length and a small operation to Binary, Unary or WideBinary,
 * which own the loop and the null and length checks. The operation's first argument comes from the
 * first array, which is how subtraction and division get their reversed order. In-place forms pass
 * srcDst as both a source and the destination.
 */
#include "dsp/arithmetic.h"

#include <functional>

#include "dsp/detail/elementwise.h"
#include "platform/assert/always_assert.h"

namespace DSP {
namespace {

using detail::Binary;
using detail::Unary;

// With a = 3 and b = 10 this gives 7. Sub_32s_Sfs has its own operation, because plain signed
// subtraction may overflow.
constexpr auto kSubtractFirstFromSecond = [](auto a, auto b) { return b - a; };

// The closure holds its own copy of the value, so it outlives this call. T follows the scalar's
// type, so a float scalar keeps the sum in single precision.
template <typename T>
auto AddValue(T value) {
  return [value](T x) { return x + value; };
}

template <typename T>
auto MulValue(T value) {
  return [value](T x) { return x * value; };
}

// Loads both operands before the store, so dst may be a or b.
DSP_HOT_KERNEL void MulComplex32(const Cplx32f* a, const Cplx32f* b, Cplx32f* dst, int len) {
  for (int i = 0; i < len; ++i) {
    const Cplx32f x = a[i];
    const Cplx32f y = b[i];
    // For example, (1 + 2i)(3 + 4i) stores {3 - 8, 4 + 6} = {-5, 10}.
    dst[i] = {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  }
}

}  // namespace

void Add_32u(const uint32_t* a, const uint32_t* b, uint32_t* dst, int len) {
  Binary(a, b, dst, len, std::plus<uint32_t>());
}
void Add_32f(const float* a, const float* b, float* dst, int len) {
  Binary(a, b, dst, len, std::plus<float>());
}
void Add_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, std::plus<double>());
}
void Add_32fc(const Cplx32f* a, const Cplx32f* b, Cplx32f* dst, int len) {
  Binary(a, b, dst, len, [](Cplx32f x, Cplx32f y) { return Cplx32f{x.re + y.re, x.im + y.im}; });
}
void Add_32f_I(const float* src, float* srcDst, int len) {
  detail::WideBinary(src, srcDst, srcDst, len, std::plus<float>());
}

void AddC_32f(const float* src, float value, float* dst, int len) {
  Unary(src, dst, len, AddValue(value));
}
void AddC_64f(const double* src, double value, double* dst, int len) {
  Unary(src, dst, len, AddValue(value));
}
void AddC_32f_I(float value, float* srcDst, int len) { Unary(srcDst, srcDst, len, AddValue(value)); }

void Sub_32s_Sfs(const int32_t* a, const int32_t* b, int32_t* dst, int len, int scaleFactor) {
  ALWAYS_ASSERT("dsp_arm", scaleFactor == 0);
  // Unsigned arithmetic wraps where signed overflow would be undefined.
  Binary(a, b, dst, len, [](int32_t x, int32_t y) {
    // With y = -2147483648 and x = 1 the result wraps to 2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(x));
  });
}
void Sub_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, kSubtractFirstFromSecond);
}

void MulC_16s_I(int16_t value, int16_t* srcDst, int len) {
  // Both factors are promoted to int, where even (-32768)² fits; the cast then drops the high
  // bits: 300 × 300 = 90000 becomes 24464.
  Unary(srcDst, srcDst, len, [value](int16_t x) { return static_cast<int16_t>(x * value); });
}

void Mul_32f(const float* a, const float* b, float* dst, int len) {
  Binary(a, b, dst, len, std::multiplies<float>());
}
void AddWeighted_64f_I(const double* src, double weight, double* srcDst, int len) {
  const double keep = 1.0 - weight;
  // With weight 0.25, an old value of 8 and a new one of 4 give 6 + 1 = 7. Weight 1/n on the n-th
  // row yields the running mean. An infinite or NaN old value stays in the result as NaN even at
  // weight 1, since it is still multiplied by 0.
  Binary(src, srcDst, srcDst, len, [weight, keep](double x, double y) { return y * keep + x * weight; });
}
void Mul_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, std::multiplies<double>());
}
void Mul_32f_I(const float* src, float* srcDst, int len) {
  Binary(src, srcDst, srcDst, len, std::multiplies<float>());
}
void MulC_32f(const float* src, float value, float* dst, int len) {
  Unary(src, dst, len, MulValue(value));
}
void MulC_64f(const double* src, double value, double* dst, int len) {
  Unary(src, dst, len, MulValue(value));
}
void MulC_32f_I(float value, float* srcDst, int len) { Unary(srcDst, srcDst, len, MulValue(value)); }

void Mul_32fc(const Cplx32f* a, const Cplx32f* b, Cplx32f* dst, int len) {
  // MulComplex32 checks nothing itself, so this test must come before it.
  if (detail::Usable(len, a, b, dst)) {
    MulComplex32(a, b, dst, len);
  }
}
void Mul_64fc(const Cplx64f* a, const Cplx64f* b, Cplx64f* dst, int len) {
  Binary(a, b, dst, len, [](Cplx64f x, Cplx64f y) {
    return Cplx64f{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  });
}

void MulC32f_32fc(const Cplx32f* src, float value, Cplx32f* dst, int len) {
  Unary(src, dst, len, [value](Cplx32f x) { return Cplx32f{x.re * value, x.im * value}; });
}

void Div_64f(const double* a, const double* b, double* dst, int len) {
  // x is the divisor: a = 4 and b = 10 give 2.5. A zero in a is not caught and yields an infinity,
  // or NaN for 0 / 0.
  Binary(a, b, dst, len, [](double x, double y) { return y / x; });
}

void Sqr_32f(const float* src, float* dst, int len) {
  Unary(src, dst, len, [](float x) { return x * x; });
}
void Sqr_64f(const double* src, double* dst, int len) {
  Unary(src, dst, len, [](double x) { return x * x; });
}

}  // namespace DSP
