// Saturating conversion of floats to 16-bit samples, written in vector
// instructions: left to the compiler, the clamped loop became a long chain of
// mask shuffles at a sixth of memcpy's speed, while the x86 pack and narrow
// instructions saturate by themselves. One version per instruction set, picked
// per call from the processor's features (one test of a flag libgcc sets at
// start), which works in every build, the ThreadSanitizer one included.

#include "dsp/detail/cpu.h"
#include "dsp/detail/convert_to_int16.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {
namespace {

// The reference every vector body follows: the product truncated towards
// zero, then held at the rails; NaN goes to the low rail. Clamping first
// avoids an out-of-range float to integer conversion.
inline int16_t ToInt16(float x, float scale) {
  float v = x * scale;
  v = v > -32768.0f ? v : -32768.0f;
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

void ScalarTail(const float* src, int16_t* dst, int64_t count, float scale) {
  for (int64_t i = 0; i < count; ++i) {
    dst[i] = ToInt16(src[i], scale);
  }
}

}  // namespace

// The vector bodies clamp only from above, with the rail as the first operand
// of min so that NaN passes through: truncation turns NaN, -inf and everything
// below -2^31 into INT32_MIN, and the saturating pack or narrowing turns that,
// like every other value below -32768, into -32768. Values up to 32767
// truncate and pack unchanged, which is what ToInt16 gives.

#if defined(__x86_64__)
// 8 values per step.
void ScaleToInt16Baseline(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale) {
  const __m128 factor = _mm_set1_ps(scale);
  const __m128 rail = _mm_set1_ps(32767.0f);
  const int64_t blocks = count / 8;
  for (int64_t b = 0; b < blocks; ++b) {
    const float* in = src + 8 * b;
    const __m128 low = _mm_min_ps(rail, _mm_mul_ps(_mm_loadu_ps(in), factor));
    const __m128 high = _mm_min_ps(rail, _mm_mul_ps(_mm_loadu_ps(in + 4), factor));
    const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(low), _mm_cvttps_epi32(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * b), packed);
  }
  ScalarTail(src + 8 * blocks, dst + 8 * blocks, count - 8 * blocks, scale);
}

// 16 values per step. The 256-bit pack works within 128-bit halves, so the
// middle two quarters change places afterwards.
__attribute__((target("avx2"))) void ScaleToInt16Avx2(const float* __restrict src, int16_t* __restrict dst,
                                                      int64_t count, float scale) {
  const __m256 factor = _mm256_set1_ps(scale);
  const __m256 rail = _mm256_set1_ps(32767.0f);
  const int64_t blocks = count / 16;
  for (int64_t b = 0; b < blocks; ++b) {
    const float* in = src + 16 * b;
    const __m256 low = _mm256_min_ps(rail, _mm256_mul_ps(_mm256_loadu_ps(in), factor));
    const __m256 high = _mm256_min_ps(rail, _mm256_mul_ps(_mm256_loadu_ps(in + 8), factor));
    const __m256i packed = _mm256_packs_epi32(_mm256_cvttps_epi32(low), _mm256_cvttps_epi32(high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * b), _mm256_permute4x64_epi64(packed, 0xd8));
  }
  ScalarTail(src + 16 * blocks, dst + 16 * blocks, count - 16 * blocks, scale);
}

// 16 values per step; the narrowing instruction saturates by itself and needs
// no reordering, which brings the conversion to memcpy's speed.
__attribute__((target("avx512f"))) void ScaleToInt16Avx512(const float* __restrict src, int16_t* __restrict dst,
                                                           int64_t count, float scale) {
  const __m512 factor = _mm512_set1_ps(scale);
  const __m512 rail = _mm512_set1_ps(32767.0f);
  // The zero-masked forms with every lane selected are the plain
  // instructions; the plain intrinsics start from an undefined register,
  // which GCC 12 reports as a use of an uninitialised value.
  constexpr __mmask16 kAll = 0xffff;
  const int64_t blocks = count / 16;
  for (int64_t b = 0; b < blocks; ++b) {
    const __m512 v = _mm512_maskz_min_ps(kAll, rail, _mm512_mul_ps(_mm512_loadu_ps(src + 16 * b), factor));
    const __m256i narrowed = _mm512_maskz_cvtsepi32_epi16(kAll, _mm512_maskz_cvttps_epi32(kAll, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * b), narrowed);
  }
  ScalarTail(src + 16 * blocks, dst + 16 * blocks, count - 16 * blocks, scale);
}
#else
void ScaleToInt16Baseline(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale) {
  ScalarTail(src, dst, count, scale);
}
#endif

void ScaleToInt16(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale) {
#if defined(__x86_64__)
  if (HasAvx512()) {
    ScaleToInt16Avx512(src, dst, count, scale);
    return;
  }
  if (HasAvx2()) {
    ScaleToInt16Avx2(src, dst, count, scale);
    return;
  }
#endif
  ScaleToInt16Baseline(src, dst, count, scale);
}

}  // namespace DSP::detail
