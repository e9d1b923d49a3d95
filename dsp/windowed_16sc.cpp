// 16-bit complex samples less an offset, times one window value each, written
// in vector instructions: the parts are widened in the order they came, each
// window value is spread to its sample's two parts by one in-register
// permute, and no shuffle separates the parts or puts them back together.
// Written in the compiler's vector types with one body for every processor,
// the loop stayed at 256 bits where AVX-512 is there (0.7 of this version's
// speed at 4096 samples in cache) and ran at an eighth of this speed on the
// SSE2 baseline; it is the pass before every real-time spectrum's transform.
// One version per instruction set, picked per call, as for the other
// conversions of 16-bit samples.

#include "dsp/detail/cpu.h"
#include "dsp/detail/windowed_16sc.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {
namespace {

void WindowedTail(const Cplx16s* src, const float* window, Cplx32f* dst, int32_t offset, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = {static_cast<float>(src[i].re - offset) * window[i], static_cast<float>(src[i].im - offset) * window[i]};
  }
}

}  // namespace

#if defined(__x86_64__)
namespace {

float* Parts(Cplx32f* p) { return reinterpret_cast<float*>(p); }

}  // namespace

// 4 samples per step. SSE2 has no sign extension: each part goes to the top
// half of a 32-bit lane and is shifted down arithmetically.
void Windowed16scBaseline(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                          int32_t offset, int len) {
  const __m128i removed = _mm_set1_epi32(offset);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128 weights = _mm_loadu_ps(window + i);
    const __m128i low = _mm_sub_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, raw), 16), removed);
    const __m128i high = _mm_sub_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, raw), 16), removed);
    _mm_storeu_ps(Parts(dst + i), _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_unpacklo_ps(weights, weights)));
    _mm_storeu_ps(Parts(dst + i + 2), _mm_mul_ps(_mm_cvtepi32_ps(high), _mm_unpackhi_ps(weights, weights)));
  }
  WindowedTail(src + i, window + i, dst + i, offset, len - i);
}

// 8 samples per step, each half widened straight from memory.
__attribute__((target("avx2"))) void Windowed16scAvx2(const Cplx16s* __restrict src, const float* __restrict window,
                                                      Cplx32f* __restrict dst, int32_t offset, int len) {
  const __m256i removed = _mm256_set1_epi32(offset);
  const __m256i lowPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i highPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const __m256 weights = _mm256_loadu_ps(window + i);
    const __m256i low = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    const __m256i high = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)));
    _mm256_storeu_ps(Parts(dst + i), _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(low, removed)),
                                                   _mm256_permutevar8x32_ps(weights, lowPairs)));
    _mm256_storeu_ps(Parts(dst + i + 4), _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(high, removed)),
                                                       _mm256_permutevar8x32_ps(weights, highPairs)));
  }
  Windowed16scBaseline(src + i, window + i, dst + i, offset, len - i);
}

// 16 samples per step. The zero-masked forms with every lane selected are the
// plain instructions (see Int16ToFloatAvx512 for why).
__attribute__((target("avx512f"))) void Windowed16scAvx512(const Cplx16s* __restrict src,
                                                          const float* __restrict window, Cplx32f* __restrict dst,
                                                          int32_t offset, int len) {
  constexpr __mmask16 kAll = 0xffff;
  const __m512i removed = _mm512_set1_epi32(offset);
  const __m512i lowPairs = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i highPairs = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  int i = 0;
  for (; i + 16 <= len; i += 16) {
    const __m512 weights = _mm512_loadu_ps(window + i);
    const __m512i low =
        _mm512_maskz_cvtepi16_epi32(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    const __m512i high =
        _mm512_maskz_cvtepi16_epi32(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8)));
    _mm512_storeu_ps(Parts(dst + i), _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAll, _mm512_sub_epi32(low, removed)),
                                                   _mm512_maskz_permutexvar_ps(kAll, lowPairs, weights)));
    _mm512_storeu_ps(Parts(dst + i + 8), _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAll, _mm512_sub_epi32(high, removed)),
                                                       _mm512_maskz_permutexvar_ps(kAll, highPairs, weights)));
  }
  // The last 0 .. 15 samples: at most one 256-bit step, then the baseline's.
  Windowed16scAvx2(src + i, window + i, dst + i, offset, len - i);
}
#else
void Windowed16scBaseline(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                          int32_t offset, int len) {
  WindowedTail(src, window, dst, offset, len);
}
#endif

void Windowed16sc(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                  int32_t offset, int len) {
#if defined(__x86_64__)
  if (HasAvx512()) {
    Windowed16scAvx512(src, window, dst, offset, len);
    return;
  }
  if (HasAvx2()) {
    Windowed16scAvx2(src, window, dst, offset, len);
    return;
  }
#endif
  Windowed16scBaseline(src, window, dst, offset, len);
}

}  // namespace DSP::detail
