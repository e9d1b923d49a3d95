/*
 * Windows raw 16-bit I/Q counts into floats and turns complex bins into power. Each public
 * function picks its AVX2 form when the processor supports it and the plain loop otherwise. The
 * AVX2 forms work in steps of eight and pass what is left to the same plain loop, so a count need
 * not be a multiple of eight, and their unaligned loads and stores put no alignment demand on the
 * buffers.
 */
#include "instrument/engines/realtime/realtime_spectrum_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define REALTIME_KERNELS_AVX2 1
#endif

namespace instrument {
namespace {

void WindowCountsPlain(const Cplx16s* samples, const float* window, int32_t offset, Cplx32f* out,
                       int count) {
  for (int i = 0; i < count; ++i) {
    // The subtraction is done in 32 bits because the difference can leave the 16-bit range: -32768
    // - 100 is -32868. The AVX2 form widens before subtracting for the same reason.
    out[i] = {static_cast<float>(samples[i].re - offset) * window[i],
              static_cast<float>(samples[i].im - offset) * window[i]};
  }
}

void BinPowerPlain(const Cplx32f* bins, float* power, int count) {
  for (int i = 0; i < count; ++i) power[i] = bins[i].re * bins[i].re + bins[i].im * bins[i].im;
}

#if REALTIME_KERNELS_AVX2
bool HasAvx2() {
  // The static is initialised once, even with several threads calling, so later calls only read
  // the stored answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Eight samples a step: each half's four (re, im) pairs widened to 32 bits,
// and the four window values they share spread to the pairs.
__attribute__((target("avx2"))) void WindowCountsAvx2(const Cplx16s* samples, const float* window,
                                                      int32_t offset, Cplx32f* out, int count) {
  const __m256i bias = _mm256_set1_epi32(offset);
  // Each window value is doubled because one weight serves both parts of a sample: w0 w0 w1 w1
  // lines up with re0 im0 re1 im1.
  const __m256i lowPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i highPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i* in = reinterpret_cast<const __m128i*>(samples + i);
    const __m256i low = _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(in)), bias);
    const __m256i high = _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(in + 1)), bias);
    const __m256 w = _mm256_loadu_ps(window + i);
    float* dst = reinterpret_cast<float*>(out + i);
    _mm256_storeu_ps(dst, _mm256_mul_ps(_mm256_cvtepi32_ps(low), _mm256_permutevar8x32_ps(w, lowPairs)));
    _mm256_storeu_ps(dst + 8,
                     _mm256_mul_ps(_mm256_cvtepi32_ps(high), _mm256_permutevar8x32_ps(w, highPairs)));
  }
  // With a count of 19 the loop covers samples 0 to 15 and this call the last 3; below 8 it does
  // all the work.
  WindowCountsPlain(samples + i, window + i, offset, out + i, count - i);
}

// Eight bins a step: the squares of two vectors of four bins, their real and
// imaginary parts gathered apart within each 128-bit lane, summed, and the
// lanes' halves put back in bin order.
__attribute__((target("avx2"))) void BinPowerAvx2(const Cplx32f* bins, float* power, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const float* src = reinterpret_cast<const float*>(bins + i);
    const __m256 a = _mm256_loadu_ps(src);
    const __m256 b = _mm256_loadu_ps(src + 8);
    // The shuffle works within lanes, so the real parts come out as bins 0 1 4 5 | 2 3 6 7, and
    // the imaginary parts in the same order. The 64-bit permute at the store swaps the middle
    // pairs, giving 0 to 7; without it bins 2, 3 and 4, 5 would change places.
    const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
    _mm256_storeu_ps(power + i,
                     _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sum), _MM_SHUFFLE(3, 1, 2, 0))));
  }
  BinPowerPlain(bins + i, power + i, count - i);
}
#endif

}  // namespace

void WindowCounts(const Cplx16s* samples, const float* window, int32_t offset, Cplx32f* out,
                  int count) {
#if REALTIME_KERNELS_AVX2
  if (HasAvx2()) return WindowCountsAvx2(samples, window, offset, out, count);
#endif
  WindowCountsPlain(samples, window, offset, out, count);
}

void BinPower(const Cplx32f* bins, float* power, int count) {
#if REALTIME_KERNELS_AVX2
  if (HasAvx2()) return BinPowerAvx2(bins, power, count);
#endif
  BinPowerPlain(bins, power, count);
}

}  // namespace instrument
