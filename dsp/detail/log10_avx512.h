#pragma once

// Log10Double (log10_double.h) on 8 doubles at once in AVX-512, for the
// logarithm kernels' main loops; not part of the public interface. The
// instruction set's own exponent and mantissa extraction (vgetexppd,
// vgetmantpd) replaces the bit manipulation and the subnormal rescaling that
// the portable form needs to stay branch-free, and the selects become mask
// moves: the kernel runs in under half the portable form's time on the
// processors that have it. The reduction and the polynomial are the same, so
// the results agree within the same bound.

#if defined(__x86_64__)
#include <immintrin.h>

#include <limits>

#include "dsp/detail/log10_double.h"

namespace DSP::detail {

__attribute__((target("avx512f"))) inline __m512d Log10Avx512(__m512d x) {
  // |x| = mantissa x 2^e with the mantissa in [1, 2), subnormals included;
  // the sign and the special values are dealt with at the end. (The zero-
  // masked forms with every lane set: g++ 12's unmasked ones start from an
  // undefined vector, which its warnings take for an uninitialised one.)
  constexpr __mmask8 kAll = 0xff;
  const __m512d mantissa = _mm512_maskz_getmant_pd(kAll, x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
  const __m512d exponent = _mm512_maskz_getexp_pd(kAll, x);
  const __mmask8 upper = _mm512_cmp_pd_mask(mantissa, _mm512_set1_pd(1.4142135623730951), _CMP_GT_OQ);
  const __m512d m = _mm512_mask_mul_pd(mantissa, upper, mantissa, _mm512_set1_pd(0.5));
  const __m512d e = _mm512_mask_add_pd(exponent, upper, exponent, _mm512_set1_pd(1.0));

  const __m512d f = _mm512_sub_pd(m, _mm512_set1_pd(1.0));
  const __m512d s = _mm512_div_pd(f, _mm512_add_pd(_mm512_set1_pd(2.0), f));
  const __m512d z = _mm512_mul_pd(s, s);
  const __m512d w = _mm512_mul_pd(z, z);
  __m512d even = _mm512_fmadd_pd(w, _mm512_set1_pd(kLogEven3), _mm512_set1_pd(kLogEven2));
  even = _mm512_mul_pd(w, _mm512_fmadd_pd(w, even, _mm512_set1_pd(kLogEven1)));
  __m512d odd = _mm512_fmadd_pd(w, _mm512_set1_pd(kLogOdd3), _mm512_set1_pd(kLogOdd2));
  odd = _mm512_fmadd_pd(w, odd, _mm512_set1_pd(kLogOdd1));
  odd = _mm512_mul_pd(z, _mm512_fmadd_pd(w, odd, _mm512_set1_pd(kLogOdd0)));
  const __m512d halfF2 = _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), f), f);
  // ln m = f - (f²/2 - s (f²/2 + R)).
  const __m512d lnM =
      _mm512_add_pd(f, _mm512_fmsub_pd(s, _mm512_add_pd(_mm512_add_pd(halfF2, odd), even), halfF2));
  __m512d result = _mm512_fmadd_pd(
      e, _mm512_set1_pd(kLog10Of2High),
      _mm512_fmadd_pd(e, _mm512_set1_pd(kLog10Of2Low),
                      _mm512_mul_pd(lnM, _mm512_set1_pd(kInverseLn10))));

  // +inf stays, zero gives -inf, negative inputs NaN; a NaN input has passed
  // through the arithmetic as NaN.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const __m512d zero = _mm512_setzero_pd();
  result = _mm512_mask_mov_pd(result, _mm512_cmp_pd_mask(x, _mm512_set1_pd(kInf), _CMP_EQ_OQ), x);
  result = _mm512_mask_mov_pd(result, _mm512_cmp_pd_mask(x, zero, _CMP_EQ_OQ), _mm512_set1_pd(-kInf));
  return _mm512_mask_mov_pd(result, _mm512_cmp_pd_mask(x, zero, _CMP_LT_OQ),
                            _mm512_set1_pd(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace DSP::detail
#endif
