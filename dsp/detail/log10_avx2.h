#pragma once

// Log10Double (log10_double.h) on 4 doubles at once in AVX2 with FMA, for
// Log10_64f's main loop on processors without AVX-512; not part of
// the public interface. Same reduction and polynomial as the portable form,
// so the results agree within the same bound, but for positive, normal,
// finite inputs only: the portable form's subnormal rescaling and its
// selects for zero, infinity, NaN and negative values cost a third of its
// time in every vector, and spectra hold such values rarely. Callers test a
// block with AllNormalAvx2 and take one that holds any other value through
// the portable loop.

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "dsp/detail/log10_double.h"

namespace DSP::detail {

// True when every lane of x is positive, normal and finite: its bits, as a
// signed integer, lie between those of the smallest normal and infinity.
__attribute__((target("avx2,fma"))) inline bool AllNormalAvx2(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i belowNormal = _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x0010000000000000), bits);
  const __m256i notFinite = _mm256_cmpgt_epi64(bits, _mm256_set1_epi64x(0x7fefffffffffffff));
  return _mm256_testz_si256(_mm256_or_si256(belowNormal, notFinite), _mm256_set1_epi64x(-1)) != 0;
}

__attribute__((target("avx2,fma"))) inline __m256d Log10Avx2(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  // The biased exponent as a double: placed in the low mantissa bits of 2^52,
  // it is that double less 2^52, exactly (AVX2 converts no 64-bit integers).
  const __m256d field = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x4330000000000000))),
      _mm256_set1_pd(0x1p52));
  const __m256d mantissa = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffff)),
                      _mm256_set1_epi64x(0x3ff0000000000000)));  // [1, 2)
  const __m256d upper = _mm256_cmp_pd(mantissa, _mm256_set1_pd(1.4142135623730951), _CMP_GT_OQ);
  const __m256d m = _mm256_blendv_pd(mantissa, _mm256_mul_pd(mantissa, _mm256_set1_pd(0.5)), upper);
  const __m256d e =
      _mm256_add_pd(_mm256_sub_pd(field, _mm256_set1_pd(1023.0)), _mm256_and_pd(upper, _mm256_set1_pd(1.0)));

  const __m256d f = _mm256_sub_pd(m, _mm256_set1_pd(1.0));
  const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
  const __m256d z = _mm256_mul_pd(s, s);
  const __m256d w = _mm256_mul_pd(z, z);
  __m256d even = _mm256_fmadd_pd(w, _mm256_set1_pd(kLogEven3), _mm256_set1_pd(kLogEven2));
  even = _mm256_mul_pd(w, _mm256_fmadd_pd(w, even, _mm256_set1_pd(kLogEven1)));
  __m256d odd = _mm256_fmadd_pd(w, _mm256_set1_pd(kLogOdd3), _mm256_set1_pd(kLogOdd2));
  odd = _mm256_fmadd_pd(w, odd, _mm256_set1_pd(kLogOdd1));
  odd = _mm256_mul_pd(z, _mm256_fmadd_pd(w, odd, _mm256_set1_pd(kLogOdd0)));
  const __m256d halfF2 = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), f), f);
  // ln m = f - (f²/2 - s (f²/2 + R)).
  const __m256d lnM = _mm256_add_pd(f, _mm256_fmsub_pd(s, _mm256_add_pd(_mm256_add_pd(halfF2, odd), even), halfF2));
  return _mm256_fmadd_pd(e, _mm256_set1_pd(kLog10Of2High),
                         _mm256_fmadd_pd(e, _mm256_set1_pd(kLog10Of2Low),
                                         _mm256_mul_pd(lnM, _mm256_set1_pd(kInverseLn10))));
}

// The AVX2 versions of Log10_64f and PowerToDecibels_64f, named so that the
// tests can run them on a processor that would pick AVX-512. The second
// takes its logarithm in float (decibels.cpp), not through Log10Avx2.
void Log10_64fAvx2(const double* src, double* dst, int len);
void PowerToDecibels_64fAvx2(const double* src, double* dst, int len);

}  // namespace DSP::detail
#endif
