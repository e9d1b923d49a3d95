// The separating pass of the real transform in vector instructions: it reads
// entry k upwards and its mirror downwards, which the compiler left as a loop
// of single values that cost as much as the transform itself at N = 1024.
// A step takes a block of entries from each end, reverses the mirror block
// in registers and writes both blocks back. One version per instruction set,
// picked per call, as for the sample conversions.

#include "dsp/detail/fft_separate_halves.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::detail {
namespace {

// Entries from .. quarter, one at a time.
void SeparateFrom(int from, Cplx32f* z, const Cplx32f* twiddles, int quarter, float half) {
  const int mirror = 2 * quarter;
  for (int k = from; k <= quarter; ++k) {
    const Cplx32f a = z[k];
    const Cplx32f b = {z[mirror - k].re, -z[mirror - k].im};
    const float sumRe = half * (a.re + b.re);
    const float sumIm = half * (a.im + b.im);
    const float diffRe = a.re - b.re;
    const float diffIm = a.im - b.im;
    const float turnedRe = twiddles[k].re * diffRe - twiddles[k].im * diffIm;
    const float turnedIm = twiddles[k].re * diffIm + twiddles[k].im * diffRe;
    z[k] = {sumRe + turnedRe, sumIm + turnedIm};
    z[mirror - k] = {sumRe - turnedRe, turnedIm - sumIm};
  }
}

}  // namespace

// In every vector step the two blocks are disjoint: the upper block ends
// below quarter and the mirror block starts above it. The entry at quarter
// (its own mirror) and what is left go one at a time.

#if defined(__x86_64__)
// 2 entries per step. SSE2 has no alternating add and subtract: the
// imaginary signs are flipped and the products added.
void SeparateHalvesBaseline(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half) {
  const int mirror = 2 * quarter;
  const __m128 halves = _mm_set1_ps(half);
  const __m128 imagSigns = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 realSigns = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  int k = from;
  for (; k + 2 <= quarter; k += 2) {
    float* upper = reinterpret_cast<float*>(z + k);
    float* lower = reinterpret_cast<float*>(z + mirror - k - 1);
    const __m128 a = _mm_loadu_ps(upper);
    const __m128 mirrored = _mm_loadu_ps(lower);
    const __m128 b = _mm_xor_ps(_mm_shuffle_ps(mirrored, mirrored, _MM_SHUFFLE(1, 0, 3, 2)), imagSigns);
    const __m128 sum = _mm_mul_ps(halves, _mm_add_ps(a, b));
    const __m128 diff = _mm_sub_ps(a, b);
    const __m128 w = _mm_loadu_ps(reinterpret_cast<const float*>(twiddles + k));
    const __m128 wRe = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 wIm = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 swapped = _mm_shuffle_ps(diff, diff, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 turned = _mm_add_ps(_mm_mul_ps(wRe, diff), _mm_xor_ps(_mm_mul_ps(wIm, swapped), realSigns));
    _mm_storeu_ps(upper, _mm_add_ps(sum, turned));
    const __m128 low = _mm_xor_ps(_mm_sub_ps(sum, turned), imagSigns);
    _mm_storeu_ps(lower, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
  }
  SeparateFrom(k, z, twiddles, quarter, half);
}

// The 4 complex entries of v in reverse order.
__attribute__((target("avx2"))) inline __m256 Reversed(__m256 v) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(0, 1, 2, 3)));
}

// 4 entries per step.
__attribute__((target("avx2"))) void SeparateHalvesAvx2(Cplx32f* z, const Cplx32f* twiddles, int from,
                                                        int quarter, float half) {
  const int mirror = 2 * quarter;
  const __m256 halves = _mm256_set1_ps(half);
  const __m256 imagSigns = _mm256_castsi256_ps(_mm256_set1_epi64x(int64_t{INT32_MIN} << 32));
  int k = from;
  for (; k + 4 <= quarter; k += 4) {
    float* upper = reinterpret_cast<float*>(z + k);
    float* lower = reinterpret_cast<float*>(z + mirror - k - 3);
    const __m256 a = _mm256_loadu_ps(upper);
    const __m256 b = _mm256_xor_ps(Reversed(_mm256_loadu_ps(lower)), imagSigns);
    const __m256 sum = _mm256_mul_ps(halves, _mm256_add_ps(a, b));
    const __m256 diff = _mm256_sub_ps(a, b);
    const __m256 w = _mm256_loadu_ps(reinterpret_cast<const float*>(twiddles + k));
    const __m256 swapped = _mm256_permute_ps(diff, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 turned = _mm256_addsub_ps(_mm256_mul_ps(_mm256_moveldup_ps(w), diff),
                                           _mm256_mul_ps(_mm256_movehdup_ps(w), swapped));
    _mm256_storeu_ps(upper, _mm256_add_ps(sum, turned));
    _mm256_storeu_ps(lower, Reversed(_mm256_xor_ps(_mm256_sub_ps(sum, turned), imagSigns)));
  }
  SeparateFrom(k, z, twiddles, quarter, half);
}
#else
void SeparateHalvesBaseline(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half) {
  SeparateFrom(from, z, twiddles, quarter, half);
}
#endif

void SeparateHalves(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    SeparateHalvesAvx2(z, twiddles, from, quarter, half);
    return;
  }
#endif
  SeparateHalvesBaseline(z, twiddles, from, quarter, half);
}

}  // namespace DSP::detail
