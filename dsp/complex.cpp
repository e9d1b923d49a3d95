/*
 * Reduces or conjugates complex samples one at a time, without state. Most functions pass a lambda
 * to Unary, which also checks the arguments; the two that call a bare kernel test Usable first.
 */
#include "dsp/complex.h"

#include <cmath>

#include "dsp/detail/elementwise.h"
#include "dsp/detail/power_32fc.h"

namespace DSP {
namespace {

using detail::Unary;

DSP_HOT_KERNEL void Magnitude32(const Cplx32f* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = std::sqrt(src[i].re * src[i].re + src[i].im * src[i].im);
  }
}

}  // namespace

void Conj_32fc(const Cplx32f* src, Cplx32f* dst, int len) {
  Unary(src, dst, len, [](Cplx32f x) { return Cplx32f{x.re, -x.im}; });
}

void PowerSpectrum_32fc(const Cplx32f* src, float* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    detail::Power32fc(src, dst, len);
  }
}

void PowerSpectrum_64fc(const Cplx64f* src, double* dst, int len) {
  Unary(src, dst, len, [](Cplx64f x) { return x.re * x.re + x.im * x.im; });
}

void PowerSpectrum_32fc64f(const Cplx32f* src, double* dst, int len) {
  Unary(src, dst, len, [](Cplx32f x) {
    // Widening must precede the squaring: 4097² = 16785409 needs 25 bits, one more than a float
    // holds, and 1e30 squared would overflow a float.
    const double re = x.re;
    const double im = x.im;
    return re * re + im * im;
  });
}

void Magnitude_32fc(const Cplx32f* src, float* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    Magnitude32(src, dst, len);
  }
}

void Magnitude_64fc(const Cplx64f* src, double* dst, int len) {
  Unary(src, dst, len, [](Cplx64f x) { return std::sqrt(x.re * x.re + x.im * x.im); });
}

void Phase_32fc(const Cplx32f* src, float* dst, int len) {
  // Using both signs covers all four quadrants, and re = 0 needs no special case: {0, 2} gives
  // π/2.
  Unary(src, dst, len, [](Cplx32f x) { return std::atan2(x.im, x.re); });
}

}  // namespace DSP
