/*
 * Does the arithmetic and copying on arrays of complex points and powers, in a plain and an AVX2
 * form. Each AVX2 array kernel handles whole blocks of four or eight points and passes the
 * remainder to its plain twin, so any count works. Callers reach both forms through a table of
 * function pointers, chosen by what the processor supports. Some AVX2 stores are streamed, so
 * endStores has to follow them before another thread reads the results.
 */
#include "platform/ne10/fftw_four_step_kernels.h"

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Only the functions marked with the avx2 target use those instructions; the rest of the file
// still runs on processors without them.
#define FOUR_STEP_AVX2 1
#endif

namespace platform::fftw::four_step {
namespace {

inline Complex Times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

void GatherWeightedGeneric(Complex* to, const Complex* from, const float* weights, int count, int columns) {
  for (int j = 0; j < count; ++j) {
    to[j] = {from[j].re * weights[2 * j], from[j].im * weights[2 * j + 1]};
  }
  for (int j = count; j < columns; ++j) {
    to[j] = {0.0f, 0.0f};
  }
}

void GatherWeightedCountsGeneric(Complex* to, const int16_t* from, int32_t offset, const float* weights, int count,
                                 int columns) {
  for (int j = 0; j < count; ++j) {
    // The offset is taken off in integers, before the conversion to float, so the subtraction
    // itself rounds nothing.
    to[j] = {static_cast<float>(from[2 * j] - offset) * weights[2 * j],
             static_cast<float>(from[2 * j + 1] - offset) * weights[2 * j + 1]};
  }
  for (int j = count; j < columns; ++j) {
    to[j] = {0.0f, 0.0f};
  }
}

void TwiddleGeneric(Complex* to, const Complex* from, const Complex* fine, Complex step, int count) {
  for (int j = 0; j < count; ++j) {
    // One step serves the whole run, so a long twiddle table splits into two short ones: with 256
    // fine entries, column 384 is fine entry 128 times the step for column 256.
    to[j] = Times(from[j], Times(fine[j], step));
  }
}

void PowerGeneric(float* to, const Complex* from, int count) {
  for (int j = 0; j < count; ++j) {
    to[j] = from[j].re * from[j].re + from[j].im * from[j].im;
  }
}

void ColumnsOutGeneric(float* out, ptrdiff_t outStride, const float* rows, ptrdiff_t rowPitch, int count) {
  for (int i = 0; i < count; ++i) {
    for (int r = 0; r < kPowerRows; ++r) {
      out[i * outStride + r] = rows[r * rowPitch + i];
    }
  }
}

#if FOUR_STEP_AVX2

// Four complex products at once: re = a.re b.re - a.im b.im,
// im = a.im b.re + a.re b.im (addsub subtracts in the even lanes).
__attribute__((target("avx2"))) inline __m256 Times4(__m256 a, __m256 b) {
  // 0xB1 swaps re and im in each pair. For a = 1 + 2i and b = 3 + 4i, the products are (3, 6) and
  // (8, 4), and addsub gives 3 - 8 = -5 and 6 + 4 = 10.
  const __m256 swapped = _mm256_permute_ps(a, 0xB1);
  return _mm256_addsub_ps(_mm256_mul_ps(a, _mm256_moveldup_ps(b)), _mm256_mul_ps(swapped, _mm256_movehdup_ps(b)));
}

__attribute__((target("avx2"))) void GatherWeightedAvx2(Complex* to, const Complex* from, const float* weights,
                                                        int count, int columns) {
  const float* src = &from[0].re;
  float* dst = &to[0].re;
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256 v = _mm256_loadu_ps(src + 2 * j);
    _mm256_storeu_ps(dst + 2 * j, _mm256_mul_ps(v, _mm256_loadu_ps(weights + 2 * j)));
  }
  // The plain version finishes the tail and the zero fill. With count 10 and columns 16 the loop
  // stops at j = 8, leaving two points to weight and six to clear; from and weights are not read
  // past count.
  GatherWeightedGeneric(to + j, from + j, weights + 2 * j, count - j, columns - j);
}

// Four points (eight parts) a step, widened to 32 bits before the offset so
// that a count near the 16-bit limits cannot wrap.
__attribute__((target("avx2"))) void GatherWeightedCountsAvx2(Complex* to, const int16_t* from, int32_t offset,
                                                              const float* weights, int count, int columns) {
  const __m256i offsets = _mm256_set1_epi32(offset);
  float* dst = &to[0].re;
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * j));
    const __m256i wide = _mm256_sub_epi32(_mm256_cvtepi16_epi32(parts), offsets);
    _mm256_storeu_ps(dst + 2 * j, _mm256_mul_ps(_mm256_cvtepi32_ps(wide), _mm256_loadu_ps(weights + 2 * j)));
  }
  GatherWeightedCountsGeneric(to + j, from + 2 * j, offset, weights + 2 * j, count - j, columns - j);
}

bool Aligned32(const void* p) { return reinterpret_cast<uintptr_t>(p) % 32 == 0; }

__attribute__((target("avx2"))) void TwiddleAvx2(Complex* to, const Complex* from, const Complex* fine, Complex step,
                                                 int count) {
  const __m256 steps = _mm256_setr_ps(step.re, step.im, step.re, step.im, step.re, step.im, step.re, step.im);
  // A streaming store faults on an address that is not a multiple of 32. Each step moves on by
  // four points, 32 bytes, so checking the start covers the whole loop.
  const bool stream = Aligned32(to);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256 twiddles = Times4(_mm256_loadu_ps(&fine[j].re), steps);
    const __m256 result = Times4(_mm256_loadu_ps(&from[j].re), twiddles);
    if (stream) {
      _mm256_stream_ps(&to[j].re, result);
    } else {
      _mm256_storeu_ps(&to[j].re, result);
    }
  }
  TwiddleGeneric(to + j, from + j, fine + j, step, count - j);
}

// The powers of points j .. j + 7, in order: hadd leaves them as
// j + 0, 1, 4, 5, 2, 3, 6, 7, and the 64-bit lanes' swap puts 2, 3 before 4, 5.
__attribute__((target("avx2"))) void PowerAvx2(float* to, const Complex* from, int count) {
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256 low = _mm256_loadu_ps(&from[j].re);
    const __m256 high = _mm256_loadu_ps(&from[j + 4].re);
    // Squares every part, then hadd adds neighbours, which are the re and im of one point.
    const __m256 sums = _mm256_hadd_ps(_mm256_mul_ps(low, low), _mm256_mul_ps(high, high));
    _mm256_storeu_ps(to + j, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sums), 0xD8)));
  }
  PowerGeneric(to + j, from + j, count - j);
}

// An 8 x 8 transpose: on return, v[j] holds element j of each input v[0..7].
__attribute__((target("avx2"))) inline void Transpose8(__m256 v[8]) {
  __m256 t[8];
  for (int p = 0; p < 4; ++p) {
    // Unpacking works within each 128-bit half: t[0] becomes elements 0, 0, 1, 1 of v[0] and v[1]
    // alternately, then 4, 4, 5, 5.
    t[2 * p] = _mm256_unpacklo_ps(v[2 * p], v[2 * p + 1]);
    t[2 * p + 1] = _mm256_unpackhi_ps(v[2 * p], v[2 * p + 1]);
  }
  __m256 u[8];
  for (int h = 0; h < 2; ++h) {
    const __m256* a = t + 4 * h;
    // Joins pairs from four inputs: u[0] holds element 0 of v[0..3] in its low half and element 4
    // in its high half; u[1] to u[3] hold 1 and 5, 2 and 6, 3 and 7.
    u[4 * h + 0] = _mm256_shuffle_ps(a[0], a[2], _MM_SHUFFLE(1, 0, 1, 0));
    u[4 * h + 1] = _mm256_shuffle_ps(a[0], a[2], _MM_SHUFFLE(3, 2, 3, 2));
    u[4 * h + 2] = _mm256_shuffle_ps(a[1], a[3], _MM_SHUFFLE(1, 0, 1, 0));
    u[4 * h + 3] = _mm256_shuffle_ps(a[1], a[3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int j = 0; j < 4; ++j) {
    // 0x20 joins the two low halves, giving element j of all eight inputs; 0x31 joins the high
    // halves, giving element j + 4.
    v[j] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x20);
    v[j + 4] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x31);
  }
}

__attribute__((target("avx2"))) void ColumnsOutAvx2(float* out, ptrdiff_t outStride, const float* rows,
                                                    ptrdiff_t rowPitch, int count) {
  static_assert(kPowerRows == 16, "two 8 x 8 blocks");
  // Every output row must be aligned, not just the first, so the stride counts too: 1024 floats
  // are 4096 bytes and pass, 20 floats are 80 bytes and do not.
  const bool stream = Aligned32(out) && (outStride * sizeof(float)) % 32 == 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256 low[8];
    __m256 high[8];
    for (int r = 0; r < 8; ++r) {
      low[r] = _mm256_loadu_ps(rows + r * rowPitch + i);
      high[r] = _mm256_loadu_ps(rows + (r + 8) * rowPitch + i);
    }
    Transpose8(low);
    Transpose8(high);
    for (int j = 0; j < 8; ++j) {
      // Point i + j fills 16 consecutive floats here: rows 0 to 7 from low[j], then rows 8 to 15
      // from high[j].
      float* to = out + (i + j) * outStride;
      if (stream) {
        _mm256_stream_ps(to, low[j]);
        _mm256_stream_ps(to + 8, high[j]);
      } else {
        _mm256_storeu_ps(to, low[j]);
        _mm256_storeu_ps(to + 8, high[j]);
      }
    }
  }
  ColumnsOutGeneric(out + i * outStride, outStride, rows + i, rowPitch, count - i);
}

__attribute__((target("avx2"))) void EndStoresAvx2() { _mm_sfence(); }

#endif  // FOUR_STEP_AVX2

// Plain stores need no fence; the empty function lets callers call endStores whichever table they
// hold.
void EndStoresGeneric() {}

}  // namespace

const Kernels& GenericKernels() {
  // Filled by position, so the order must follow the fields of Kernels; their signatures all
  // differ, so a swapped pair does not compile.
  static const Kernels kernels{GatherWeightedGeneric, GatherWeightedCountsGeneric, TwiddleGeneric, PowerGeneric,
                               ColumnsOutGeneric, EndStoresGeneric};
  return kernels;
}

const Kernels* Avx2Kernels() {
#if FOUR_STEP_AVX2
  static const Kernels kernels{GatherWeightedAvx2, GatherWeightedCountsAvx2, TwiddleAvx2, PowerAvx2, ColumnsOutAvx2,
                               EndStoresAvx2};
  // The processor is asked once, at the first call, and the answer is kept.
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported ? &kernels : nullptr;
#else
  return nullptr;
#endif
}

const Kernels& BestKernels() {
  const Kernels* avx2 = Avx2Kernels();
  return avx2 ? *avx2 : GenericKernels();
}

}  // namespace platform::fftw::four_step
