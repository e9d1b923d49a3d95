// The power of complex values, written in vector instructions: left to the
// compiler, the loop split the parts apart with three cross-lane permutes and
// two blends per eight values and ran at half of memcpy's speed over the same
// bytes, a quarter of a real-time spectrum's transform time at N = 1024. Here
// each step splits its two vectors with in-lane shuffles and restores the
// order of the sums with one 64-bit permute (2.5 to 3 times as fast). One
// version per instruction set, picked per call, as for the sample
// conversions.

#include "dsp/detail/cpu.h"
#include "dsp/detail/power_32fc.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {
namespace {

void PowerTail(const Cplx32f* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    const Cplx32f x = src[i];
    dst[i] = x.re * x.re + x.im * x.im;
  }
}

}  // namespace

#if defined(__x86_64__)
// 4 values per step: the shuffles give (re0 re1 re2 re3) and (im0 im1 im2
// im3) in order, so no reordering is needed.
void Power32fcBaseline(const Cplx32f* src, float* dst, int len) {
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(src + i));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(src + i + 2));
    const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
  }
  PowerTail(src + i, dst + i, len - i);
}

// 8 values per step. The in-lane shuffles leave the sums in the order 0 1 4 5
// 2 3 6 7 (each 128-bit lane holds two values of each input vector); the
// permute of 64-bit pairs puts them back.
__attribute__((target("avx2"))) void Power32fcAvx2(const Cplx32f* src, float* dst, int len) {
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(src + i));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(src + i + 4));
    const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 sums = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
    const __m256d ordered = _mm256_permute4x64_pd(_mm256_castps_pd(sums), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_ps(dst + i, _mm256_castpd_ps(ordered));
  }
  Power32fcBaseline(src + i, dst + i, len - i);
}

// 16 values per step: one two-source permute each gathers the real and the
// imaginary parts in order, so no reordering follows. 1.3 (65536 values) to
// 1.55 (4096, in the core's cache) times as fast as the AVX2 version.
__attribute__((target("avx512f"))) void Power32fcAvx512(const Cplx32f* src, float* dst, int len) {
  const __m512i reals = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i imaginaries = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  int i = 0;
  for (; i + 16 <= len; i += 16) {
    const __m512 a = _mm512_loadu_ps(reinterpret_cast<const float*>(src + i));
    const __m512 b = _mm512_loadu_ps(reinterpret_cast<const float*>(src + i + 8));
    const __m512 re = _mm512_permutex2var_ps(a, reals, b);
    const __m512 im = _mm512_permutex2var_ps(a, imaginaries, b);
    _mm512_storeu_ps(dst + i, _mm512_add_ps(_mm512_mul_ps(re, re), _mm512_mul_ps(im, im)));
  }
  Power32fcAvx2(src + i, dst + i, len - i);
}
#else
void Power32fcBaseline(const Cplx32f* src, float* dst, int len) { PowerTail(src, dst, len); }
#endif

void Power32fc(const Cplx32f* src, float* dst, int len) {
#if defined(__x86_64__)
  if (HasAvx512()) {
    Power32fcAvx512(src, dst, len);
    return;
  }
  if (HasAvx2()) {
    Power32fcAvx2(src, dst, len);
    return;
  }
#endif
  Power32fcBaseline(src, dst, len);
}

}  // namespace DSP::detail
