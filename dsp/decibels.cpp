#include "dsp/decibels.h"

#include "dsp/detail/kernel.h"
#include "dsp/detail/log10_avx512.h"
#include "dsp/detail/log10_double.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void DecibelsLoop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = 10.0 * detail::Log10Double(src[i]);
  }
}

DSP_FMA_KERNEL void PowerDecibelsLoop(const Cplx32f* __restrict src, double* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    const double re = src[i].re;
    const double im = src[i].im;
    dst[i] = 10.0 * detail::Log10Double(re * re + im * im);
  }
}

#if defined(__x86_64__)
// Blocks of 8, the rest through the loops above.
__attribute__((target("avx512f"))) void DecibelsAvx512(const double* src, double* dst, int len) {
  const __m512d ten = _mm512_set1_pd(10.0);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    _mm512_storeu_pd(dst + i, _mm512_mul_pd(ten, detail::Log10Avx512(_mm512_loadu_pd(src + i))));
  }
  DecibelsLoop(src + i, dst + i, len - i);
}

// The power of each float pair is exact in double (24-bit mantissas square
// into 48 bits), so it equals PowerSpectrum_32fc64f's bit for bit.
__attribute__((target("avx512f"))) void PowerDecibelsAvx512(const Cplx32f* __restrict src, double* __restrict dst,
                                                           int len) {
  const __m512d ten = _mm512_set1_pd(10.0);
  const __m512i realParts = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i imaginaryParts = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const float* p = reinterpret_cast<const float*>(src + i);
    // Zero-masked with every lane set, for the reason given in Log10Avx512.
    const __m512d low = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p));
    const __m512d high = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p + 8));
    const __m512d re = _mm512_permutex2var_pd(low, realParts, high);
    const __m512d im = _mm512_permutex2var_pd(low, imaginaryParts, high);
    const __m512d power = _mm512_fmadd_pd(re, re, _mm512_mul_pd(im, im));
    _mm512_storeu_pd(dst + i, _mm512_mul_pd(ten, detail::Log10Avx512(power)));
  }
  PowerDecibelsLoop(src + i, dst + i, len - i);
}
#endif

}  // namespace

void PowerToDecibels_64f(const double* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512Log()) {
    DecibelsAvx512(src, dst, len);
    return;
  }
#endif
  DecibelsLoop(src, dst, len);
}

void PowerSpectrumToDecibels_32fc64f(const Cplx32f* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512Log()) {
    PowerDecibelsAvx512(src, dst, len);
    return;
  }
#endif
  PowerDecibelsLoop(src, dst, len);
}

}  // namespace DSP
