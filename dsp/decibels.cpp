#include "dsp/decibels.h"

#include "dsp/detail/cpu.h"
#include "dsp/detail/kernel.h"
#include "dsp/detail/ln_avx2.h"
#include "dsp/detail/log10_avx2.h"
#include "dsp/detail/log10_avx512.h"
#include "dsp/detail/log10_double.h"
#include "dsp/detail/power_decibels.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void DecibelsLoop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = 10.0 * detail::Log10Double(src[i]);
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

// Decibels are read to 0.001 dB at the finest, so on AVX2 the logarithm is
// taken in float, eight values a vector where the double one takes four and a
// division: each double is rounded to float (under 3e-7 dB), its natural
// logarithm taken by LnNormalAvx2 (under 2e-5, its float rounding included:
// under 9e-5 dB), then widened and scaled to decibels in double: within 1e-4
// dB of the exact result, a tenth of that resolution. A chunk holding a value
// whose float is not a positive normal number (zero, under 1.2e-38 or over
// 3.4e38, infinity, NaN, negative) goes through the exact plain loop.
//
// Whole chunks from i on, up to the first that needs the plain loop; returns
// where it stopped. dst may be src, so a chunk's results stay in registers
// until its test has passed.
__attribute__((target("avx2,fma"))) inline int NormalChunksAvx2(const double* src, double* dst, int i, int len) {
  using namespace detail;
  constexpr int kVectors = kNormalChunk / 8;
  for (; i + kNormalChunk <= len; i += kNormalChunk) {
    __m256i test = NormalTestStartAvx2();
    __m256 ln[kVectors];
    for (int k = 0; k < kVectors; ++k) {
      const double* p = src + i + 8 * k;
      const __m256 x = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(p + 4)), _mm256_cvtpd_ps(_mm256_loadu_pd(p)));
      test = FoldNormalTestAvx2(test, x);
      ln[k] = LnNormalAvx2(x);
    }
    if (AnyOutsideNormalAvx2(test)) break;
    const __m256d toDecibels = _mm256_set1_pd(4.3429448190325182765);  // 10 / ln 10
    for (int k = 0; k < kVectors; ++k) {
      double* q = dst + i + 8 * k;
      _mm256_storeu_pd(q, _mm256_mul_pd(toDecibels, _mm256_cvtps_pd(_mm256_castps256_ps128(ln[k]))));
      _mm256_storeu_pd(q + 4, _mm256_mul_pd(toDecibels, _mm256_cvtps_pd(_mm256_extractf128_ps(ln[k], 1))));
    }
  }
  return i;
}
#endif

}  // namespace

#if defined(__x86_64__)
void detail::PowerToDecibels_64fAvx2(const double* src, double* dst, int len) {
  detail::NormalChunksOrPlain(
      len, [&](int i) { return NormalChunksAvx2(src, dst, i, len); },
      [&](int i, int n) { DecibelsLoop(src + i, dst + i, n); });
}
#endif

void PowerToDecibels_64f(const double* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512()) {
    DecibelsAvx512(src, dst, len);
    return;
  }
  if (detail::HasAvx2Fma()) {
    detail::PowerToDecibels_64fAvx2(src, dst, len);
    return;
  }
#endif
  DecibelsLoop(src, dst, len);
}

// Beside the dispatch below, so that the two cannot part.
double detail::PowerDecibelsBound() {
#if defined(__x86_64__)
  if (!detail::HasAvx512() && detail::HasAvx2Fma()) return 1e-4;
#endif
  return 1e-6;
}

void PowerSpectrumToDecibels_32fc64f(const Cplx32f* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512()) {
    detail::PowerDecibelsAvx512(src, dst, len);
    return;
  }
  if (detail::HasAvx2Fma()) {
    detail::PowerDecibelsAvx2(src, dst, len);
    return;
  }
#endif
  detail::PowerDecibelsGeneric(src, dst, len);
}

}  // namespace DSP
