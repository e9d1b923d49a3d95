// Conversion of 16-bit samples to float, written in vector instructions: left
// to the compiler, the loop widened through a cross-lane extract per vector and
// kept to 256 bits even where 512-bit stores halve the store count, and ran at
// a fifth of memcpy's speed. Every stream of samples from an instrument passes
// through here first. One version per instruction set, picked per call from
// the processor's features, as for the conversions to 16 bits.

#include "dsp/detail/cpu.h"
#include "dsp/detail/convert_from_int16.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {
namespace {

void ScalarTail(const int16_t* src, float* dst, int64_t count, int32_t offset) {
  for (int64_t i = 0; i < count; ++i) {
    dst[i] = static_cast<float>(src[i] - offset) * kFromFullScale;
  }
}

}  // namespace

#if defined(__x86_64__)
// 8 values per step. SSE2 has no sign extension: each value goes to the top
// half of a 32-bit lane and is shifted down arithmetically.
void Int16ToFloatBaseline(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset) {
  const __m128 scale = _mm_set1_ps(kFromFullScale);
  const __m128i removed = _mm_set1_epi32(offset);
  const __m128i zero = _mm_setzero_si128();
  const int64_t blocks = count / 8;
  for (int64_t b = 0; b < blocks; ++b) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * b));
    const __m128i low = _mm_sub_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, raw), 16), removed);
    const __m128i high = _mm_sub_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, raw), 16), removed);
    _mm_storeu_ps(dst + 8 * b, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
    _mm_storeu_ps(dst + 8 * b + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
  }
  ScalarTail(src + 8 * blocks, dst + 8 * blocks, count - 8 * blocks, offset);
}

// 16 values per step, each half widened straight from memory.
__attribute__((target("avx2"))) void Int16ToFloatAvx2(const int16_t* __restrict src, float* __restrict dst,
                                                      int64_t count, int32_t offset) {
  const __m256 scale = _mm256_set1_ps(kFromFullScale);
  const __m256i removed = _mm256_set1_epi32(offset);
  const int64_t blocks = count / 16;
  for (int64_t b = 0; b < blocks; ++b) {
    const int16_t* in = src + 16 * b;
    const __m256i low = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m256i high = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)));
    _mm256_storeu_ps(dst + 16 * b, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(low, removed)), scale));
    _mm256_storeu_ps(dst + 16 * b + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(high, removed)), scale));
  }
  ScalarTail(src + 16 * blocks, dst + 16 * blocks, count - 16 * blocks, offset);
}

// 16 values; the zero-masked forms with every lane selected are the plain
// instructions, whose intrinsics start from an undefined register, which GCC
// 12 reports as a use of an uninitialised value.
__attribute__((target("avx512f"))) inline __m512 WidenAvx512(const int16_t* in, __m512i removed, __m512 scale) {
  constexpr __mmask16 kAll = 0xffff;
  const __m512i wide = _mm512_maskz_cvtepi16_epi32(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
  return _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAll, _mm512_sub_epi32(wide, removed)), scale);
}

// 32 values per step.
__attribute__((target("avx512f"))) void Int16ToFloatAvx512(const int16_t* __restrict src, float* __restrict dst,
                                                           int64_t count, int32_t offset) {
  const __m512 scale = _mm512_set1_ps(kFromFullScale);
  const __m512i removed = _mm512_set1_epi32(offset);
  const int64_t blocks = count / 32;
  for (int64_t b = 0; b < blocks; ++b) {
    _mm512_storeu_ps(dst + 32 * b, WidenAvx512(src + 32 * b, removed, scale));
    _mm512_storeu_ps(dst + 32 * b + 16, WidenAvx512(src + 32 * b + 16, removed, scale));
  }
  // The last 0 .. 31 values: at most one 256-bit step, then single values.
  const int64_t done = 32 * blocks;
  Int16ToFloatAvx2(src + done, dst + done, count - done, offset);
}
#else
void Int16ToFloatBaseline(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset) {
  ScalarTail(src, dst, count, offset);
}
#endif

void Int16ToFloat(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset) {
#if defined(__x86_64__)
  if (HasAvx512()) {
    Int16ToFloatAvx512(src, dst, count, offset);
    return;
  }
  if (HasAvx2()) {
    Int16ToFloatAvx2(src, dst, count, offset);
    return;
  }
#endif
  Int16ToFloatBaseline(src, dst, count, offset);
}

}  // namespace DSP::detail
