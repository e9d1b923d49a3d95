#include <bit>
#include <cstdint>
#include <limits>

#include "dsp/detail/ln_32f.h"
#include "dsp/detail/ln_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The plain version splits x into 2^e · m with m in [√½, √2) and takes
// ln(m) = ln(1 + f) from one degree-9 minimax polynomial in f; ln 2 is added
// in two parts so that e · ln 2 keeps full precision. The AVX-512 version
// reduces further through a table (see there), which leaves a polynomial of
// half the degree; the two hold the same bound of 2 units in the last place.
// The AVX2 version is the short logarithm of detail/ln_avx2.h, within 8e-5
// absolute: every caller turns the result into decibels, read to 0.001 dB at
// best (an error of 2.3e-4 here), and the full precision cost it four times
// the time.

namespace DSP::detail {
namespace {

constexpr float kSqrtHalfBound = 1.41421356f;  // m above this is halved
constexpr float kLn2High = 0.693359375f;        // few bits: e · high is exact
constexpr float kLn2Low = -2.12194440e-4f;
constexpr float kPoly[] = {7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,
                           -1.2420140846e-1f, 1.4249322787e-1f,  -1.6668057665e-1f,
                           2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};

// The plain form has no branches, so that the loop around it vectorises where
// no hand-written version applies (the C library's logf is a call per
// element). Subnormal inputs are first scaled by 2^23 so that the exponent
// field holds their true exponent.
inline float LogFloat(float x) {
  constexpr float kSmallestNormal = std::numeric_limits<float>::min();
  // Every value is computed on both sides and only selected, so the loop has
  // no control flow for the vectoriser to reject.
  const bool subnormal = x < kSmallestNormal;
  const float scaledUp = x * 8388608.0f;
  const uint32_t bits = std::bit_cast<uint32_t>(subnormal ? scaledUp : x);
  int32_t exponent = static_cast<int32_t>(bits >> 23) - 127 - (subnormal ? 23 : 0);
  const float mantissa = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);  // [1, 2)
  const bool upper = mantissa > kSqrtHalfBound;
  const float halved = mantissa * 0.5f;
  const float m = upper ? halved : mantissa;
  exponent += upper ? 1 : 0;

  const float f = m - 1.0f;  // exact: m is within a factor of two of 1
  const float f2 = f * f;
  float p = kPoly[0];
  for (int k = 1; k < 9; ++k) {
    p = p * f + kPoly[k];
  }
  const float e = static_cast<float>(exponent);
  float y = f * f2 * p;
  y += kLn2Low * e;
  y += -0.5f * f2;
  float result = f + y;
  result += kLn2High * e;

  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  result = x == kInf ? kInf : result;
  result = x == 0.0f ? -kInf : result;
  result = x < 0.0f ? kNaN : result;
  return x != x ? x : result;  // NaN stays NaN
}

}  // namespace

void LnGeneric(const float* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = LogFloat(src[i]);
  }
}

#if defined(__x86_64__)

// Whole chunks from i on, up to the first holding a value that is not a
// positive normal number; returns where it stopped. dst may be src, so a
// chunk's results are held in registers until its test has passed: each
// input is loaded once (a test pass ahead of the computation loaded it twice).
// Other values give results that are never stored.
__attribute__((target("avx2,fma"))) inline int NormalChunksAvx2(const float* src, float* dst, int i, int len) {
  constexpr int kVectors = kNormalChunk / 8;
  for (; i + kNormalChunk <= len; i += kNormalChunk) {
    __m256i test = NormalTestStartAvx2();
    __m256 ln[kVectors];
    for (int k = 0; k < kVectors; ++k) {
      const __m256 x = _mm256_loadu_ps(src + i + 8 * k);
      test = FoldNormalTestAvx2(test, x);
      ln[k] = LnShortAvx2(x);
    }
    if (AnyOutsideNormalAvx2(test)) break;
    for (int k = 0; k < kVectors; ++k) _mm256_storeu_ps(dst + i + 8 * k, ln[k]);
  }
  return i;
}

__attribute__((target("avx2,fma"))) void LnAvx2(const float* src, float* dst, int len) {
  NormalChunksOrPlain(
      len, [&](int i) { return NormalChunksAvx2(src, dst, i, len); },
      [&](int i, int n) { LnGeneric(src + i, dst + i, n); });
}

// x = m · 2^e with m in [0.75, 1.5); the five bits of m after its leading one
// pick c ≈ 1/m from 32 values (one two-register permute), so that
// r = m c − 1 is below 1/32 and ln(m) = ln(1 + r) − ln(c) needs five terms
// of the series. c is exactly 1 next to m = 1 on both sides, where the result
// is small and a rounded ln(c) would dominate it; elsewhere |ln m| > 1/64, so
// ln(c) rounded to float costs under an ulp. (Table: c = 1/(the middle of
// each m interval) rounded to float, −ln(c) computed in double and rounded.)
alignas(64) constexpr float kReciprocal[32] = {
    1.0f,         0.955223858f, 0.927536249f, 0.901408434f, 0.876712322f, 0.853333354f, 0.83116883f,
    0.810126603f, 0.790123463f, 0.771084309f, 0.752941191f, 0.735632181f, 0.719101131f, 0.703296721f,
    0.688172042f, 0.673684239f, 1.31958759f,  1.29292929f,  1.26732671f,  1.24271846f,  1.21904767f,
    1.19626164f,  1.17431188f,  1.15315318f,  1.13274336f,  1.11304343f,  1.09401715f,  1.07563031f,
    1.0578512f,   1.04065037f,  1.02400005f,  1.0f};
alignas(64) constexpr float kMinusLnReciprocal[32] = {
    0.0f,           0.0458095595f,  0.0752234012f,  0.10379681f,    0.131576359f,  0.158605009f,
    0.184922338f,   0.210564747f,   0.235566065f,   0.259957552f,   0.283768147f,  0.307025045f,
    0.32975328f,    0.351976395f,   0.373716414f,   0.394993752f,   -0.277319252f, -0.256910414f,
    -0.236909732f,  -0.217301279f,  -0.198069945f,  -0.179201394f,  -0.160682335f, -0.142500088f,
    -0.124642439f,  -0.107098088f,  -0.0898563787f, -0.072906822f,  -0.0562396757f, -0.0398458727f,
    -0.0237165745f, 0.0f};

struct LnTables512 {
  __m512 reciprocalLow, reciprocalHigh, lnLow, lnHigh;
};

__attribute__((target("avx512f"))) inline __m512 LnVector(const __m512 x, const LnTables512& t) {
  // (Zero-masked forms with every lane set: g++ 12's unmasked getmant and
  // getexp start from an undefined vector, which its warnings take for an
  // uninitialised one.)
  constexpr __mmask16 kAll = 0xffff;
  const __m512 m = _mm512_maskz_getmant_ps(kAll, x, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_zero);
  const __m512 e = _mm512_sub_ps(_mm512_maskz_getexp_ps(kAll, x), _mm512_maskz_getexp_ps(kAll, m));
  // The permute reads the low five bits of each index (zero-masked shift for
  // the reason above).
  const __m512i index = _mm512_maskz_srli_epi32(kAll, _mm512_castps_si512(m), 18);
  const __m512 c = _mm512_permutex2var_ps(t.reciprocalLow, index, t.reciprocalHigh);
  const __m512 lnC = _mm512_permutex2var_ps(t.lnLow, index, t.lnHigh);
  const __m512 r = _mm512_fmsub_ps(m, c, _mm512_set1_ps(1.0f));
  const __m512 r2 = _mm512_mul_ps(r, r);
  __m512 series = _mm512_fmadd_ps(r, _mm512_set1_ps(0.2f), _mm512_set1_ps(-0.25f));
  series = _mm512_fmadd_ps(series, r, _mm512_set1_ps(1.0f / 3.0f));
  series = _mm512_fmadd_ps(series, r, _mm512_set1_ps(-0.5f));
  const __m512 lnOnePlusR = _mm512_fmadd_ps(series, r2, r);
  // ln 2 as one float: e times its error stays far below an ulp of e ln 2.
  const __m512 base = _mm512_fmadd_ps(e, _mm512_set1_ps(0.693147182f), lnC);
  // The class of x decides the special results, one nibble per class:
  // NaN -> NaN (quietened), ±0 -> −inf, 1 -> the computed +0, −inf and
  // negative -> NaN, +inf -> +inf, positive -> the computed result.
  return _mm512_fixupimm_ps(_mm512_add_ps(base, lnOnePlusR), x, _mm512_set1_epi32(0x03530422), 0);
}

__attribute__((target("avx512f"))) void LnAvx512(const float* src, float* dst, int len) {
  const LnTables512 tables = {_mm512_load_ps(kReciprocal), _mm512_load_ps(kReciprocal + 16),
                              _mm512_load_ps(kMinusLnReciprocal), _mm512_load_ps(kMinusLnReciprocal + 16)};
  int i = 0;
  for (; i + 16 <= len; i += 16) {
    _mm512_storeu_ps(dst + i, LnVector(_mm512_loadu_ps(src + i), tables));
  }
  if (i < len) {
    // The last partial vector through masked loads and stores: no lane
    // outside the array is read or written.
    const __mmask16 tail = static_cast<__mmask16>((1u << (len - i)) - 1u);
    _mm512_mask_storeu_ps(dst + i, tail, LnVector(_mm512_maskz_loadu_ps(tail, src + i), tables));
  }
}

#endif

}  // namespace DSP::detail
