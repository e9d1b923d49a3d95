#include <cmath>

#include "dsp/detail/kernel.h"
#include "dsp/detail/ln_avx2.h"
#include "dsp/detail/log10_double.h"
#include "dsp/detail/power_decibels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {

DSP_FMA_KERNEL void PowerDecibelsGeneric(const Cplx32f* __restrict src, double* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    const double re = src[i].re;
    const double im = src[i].im;
    dst[i] = 10.0 * Log10Double(re * re + im * im);
  }
}

#if defined(__x86_64__)
namespace {

// Decibels want an absolute error, not a relative one, so the logarithm can
// be short: the power p = m · 2^e (m in [1, 2)) is exact in double; the top
// four bits of m pick c ≈ 1/m from 16 values (one two-register permute), so
// r = m c − 1 stays within ±1/32, and
//   10 log10 p = e · 10 log10 2 − 10 log10 c + (10 / ln 10) ln(1 + r)
// with ln(1 + r) to three terms: the fourth, r⁴/4, is under 2.2e-7, or 1e-6 dB.
struct DecibelTables {
  double reciprocal[16];
  double minusDecibels[16];  // −10 log10 c
};

const DecibelTables& Tables() {
  static const DecibelTables tables = [] {
    DecibelTables t{};
    for (int k = 0; k < 16; ++k) {
      t.reciprocal[k] = 1.0 / (1.0 + (k + 0.5) / 16.0);
      t.minusDecibels[k] = -10.0 * std::log10(t.reciprocal[k]);
    }
    return t;
  }();
  return tables;
}

struct DecibelTables512 {
  __m512d reciprocalLow, reciprocalHigh, decibelsLow, decibelsHigh;
};

// Eight samples, their real and imaginary parts interleaved in two halves.
__attribute__((target("avx512f"))) inline __m512d Decibels8(const __m256 low, const __m256 high,
                                                            const DecibelTables512& t) {
  const __m512i realParts = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i imaginaryParts = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  // (Zero-masked forms with every lane set: g++ 12's unmasked ones start from
  // an undefined vector, which its warnings take for an uninitialised one.)
  constexpr __mmask8 kAll = 0xff;
  const __m512d lowPairs = _mm512_maskz_cvtps_pd(kAll, low);
  const __m512d highPairs = _mm512_maskz_cvtps_pd(kAll, high);
  const __m512d re = _mm512_permutex2var_pd(lowPairs, realParts, highPairs);
  const __m512d im = _mm512_permutex2var_pd(lowPairs, imaginaryParts, highPairs);
  // Exact: 24-bit mantissas square into 48 bits.
  const __m512d power = _mm512_fmadd_pd(re, re, _mm512_mul_pd(im, im));

  const __m512d m = _mm512_maskz_getmant_pd(kAll, power, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
  const __m512d e = _mm512_maskz_getexp_pd(kAll, power);
  // The permute reads the low four bits of each index.
  const __m512i index = _mm512_maskz_srli_epi64(kAll, _mm512_castpd_si512(m), 48);
  const __m512d c = _mm512_permutex2var_pd(t.reciprocalLow, index, t.reciprocalHigh);
  const __m512d decibelsOfC = _mm512_permutex2var_pd(t.decibelsLow, index, t.decibelsHigh);
  const __m512d r = _mm512_fmsub_pd(m, c, _mm512_set1_pd(1.0));
  const __m512d series = _mm512_fmadd_pd(r, _mm512_set1_pd(1.0 / 3.0), _mm512_set1_pd(-0.5));
  const __m512d lnOnePlusR = _mm512_fmadd_pd(series, _mm512_mul_pd(r, r), r);
  const __m512d base = _mm512_fmadd_pd(e, _mm512_set1_pd(3.0102999566398119521), decibelsOfC);
  const __m512d result = _mm512_fmadd_pd(lnOnePlusR, _mm512_set1_pd(4.3429448190325182765), base);
  // The class of the power decides the special results, one nibble per class:
  // NaN -> NaN, 0 -> −inf, 1 -> 0, +inf -> +inf, positive -> the computed
  // result (a power is never negative).
  return _mm512_fixupimm_pd(result, power, _mm512_set1_epi64(0x03538422), 0);
}

}  // namespace

__attribute__((target("avx512f"))) void PowerDecibelsAvx512(const Cplx32f* src, double* dst, int len) {
  const DecibelTables& tables = Tables();
  const DecibelTables512 t = {_mm512_loadu_pd(tables.reciprocal), _mm512_loadu_pd(tables.reciprocal + 8),
                              _mm512_loadu_pd(tables.minusDecibels), _mm512_loadu_pd(tables.minusDecibels + 8)};
  const float* scalars = reinterpret_cast<const float*>(src);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const float* p = scalars + 2 * i;
    _mm512_storeu_pd(dst + i, Decibels8(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), t));
  }
  if (i < len) {
    // The last partial vector through masked loads and stores: no lane
    // outside the arrays is read or written.
    const int rest = len - i;
    const __m512 v = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << (2 * rest)) - 1u), scalars + 2 * i);
    const __m256 low = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, _mm512_castps_pd(v), 0));
    const __m256 high = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, _mm512_castps_pd(v), 1));
    _mm512_mask_storeu_pd(dst + i, static_cast<__mmask8>((1u << rest) - 1u), Decibels8(low, high, t));
  }
}

// Float throughout, eight samples a vector: the powers are formed in float
// (an error of about 1e-7 relative, 5e-7 dB) and their logarithm taken by
// LnNormalAvx2; the result in float, widened at the store, keeps its rounding
// under 2e-5 dB at the largest levels a float power reaches. A chunk whose
// float power leaves the normal range (zero, under- or overflow of the
// squares, infinity, NaN) goes through the exact plain loop instead.
namespace {

// Whole chunks from i on, up to the first that needs the plain loop; returns
// where it stopped. A chunk is written, then tested, and the plain loop
// writes it again when it fails (dst never overlaps src).
__attribute__((target("avx2,fma"))) inline int NormalChunksAvx2(const float* scalars, double* dst, int i, int len) {
  for (; i + kNormalChunk <= len; i += kNormalChunk) {
    __m256i test = NormalTestStartAvx2();
    for (int k = i; k < i + kNormalChunk; k += 8) {
      // Samples 0 1 4 5 and 2 3 6 7 side by side, so that the in-lane
      // shuffles part the real and imaginary parts in order (the halves'
      // loads take no shuffle port).
      const float* p = scalars + 2 * k;
      const __m256 a = _mm256_loadu2_m128(p + 8, p);
      const __m256 b = _mm256_loadu2_m128(p + 12, p + 4);
      const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const __m256 power = _mm256_fmadd_ps(re, re, _mm256_mul_ps(im, im));
      test = FoldNormalTestAvx2(test, power);
      const __m256 decibels = LnNormalAvx2(power, 4.3429448190325182765);  // 10 / ln 10
      _mm256_storeu_pd(dst + k, _mm256_cvtps_pd(_mm256_castps256_ps128(decibels)));
      _mm256_storeu_pd(dst + k + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(decibels, 1)));
    }
    if (AnyOutsideNormalAvx2(test)) break;
  }
  return i;
}

}  // namespace

__attribute__((target("avx2,fma"))) void PowerDecibelsAvx2(const Cplx32f* src, double* dst, int len) {
  const float* scalars = reinterpret_cast<const float*>(src);
  NormalChunksOrPlain(
      len, [&](int i) { return NormalChunksAvx2(scalars, dst, i, len); },
      [&](int i, int n) { PowerDecibelsGeneric(src + i, dst + i, n); });
}
#endif

}  // namespace DSP::detail
