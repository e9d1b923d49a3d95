#pragma once

// The natural logarithm of 8 floats in AVX2 with FMA, at the accuracy that
// levels in decibels need; not part of the public interface. Every caller
// turns it into decibels (4.34 dB a unit), where 0.001 dB is the finest
// resolution any result is read to: the error here is under 2e-5 absolute
// (1.5e-5 from the polynomial, the rest the float rounding of results up to
// 88), under 9e-5 dB, a tenth of that. Near x = 1 it is relative as well
// (ln(1 + f) is formed as f + f²·q(f), so the error shrinks with f). That
// lets the polynomial be of degree 3 in place of the degree 9 that the last
// half-unit takes, and the range reduction be four integer operations with
// no compare or blend.
//
// Only positive, normal, finite inputs: callers test each chunk with the
// functions below and take a chunk that holds any other value through their
// plain loop, which deals with zero, subnormals, infinities, NaN and negative
// values (rare in spectra, so the test costs less than handling them in every
// vector would).

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <limits>

namespace DSP::detail {

// √½'s bits (rounded down): x's bits less these, shifted, give e for
// x = m · 2^e with m in [√½, √2), and the exponent field they leave, taken
// from x's bits, gives m.
constexpr int kSqrtHalfBits = 0x3f3504f3;

__attribute__((target("avx2,fma"))) inline __m256 LnNormalAvx2(const __m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i offset = _mm256_sub_epi32(bits, _mm256_set1_epi32(kSqrtHalfBits));
  const __m256 e = _mm256_cvtepi32_ps(_mm256_srai_epi32(offset, 23));
  const __m256 m = _mm256_castsi256_ps(
      _mm256_sub_epi32(bits, _mm256_and_si256(offset, _mm256_set1_epi32(static_cast<int>(0xff800000u)))));
  const __m256 f = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));  // exact: m is within a factor of two of 1
  // q(f) ≈ (ln(1 + f) − f) / f², a cubic fitted on [√½ − 1, √2 − 1) to
  // minimise the largest f²·(q(f) − that), i.e. the error of ln itself; in
  // Estrin's form, since the chain of dependent operations, not their count,
  // is what limits a block.
  const __m256 f2 = _mm256_mul_ps(f, f);
  const __m256 low = _mm256_fmadd_ps(f, _mm256_set1_ps(3.3587145805e-1f), _mm256_set1_ps(-4.9933388829e-1f));
  const __m256 high = _mm256_fmadd_ps(f, _mm256_set1_ps(1.7966762185e-1f), _mm256_set1_ps(-2.7223485708e-1f));
  const __m256 q = _mm256_fmadd_ps(f2, high, low);
  const __m256 lnM = _mm256_fmadd_ps(f2, q, f);
  // ln 2 as one float: e times its error (under 2e-8 · 128) is far below the bound.
  return _mm256_fmadd_ps(e, _mm256_set1_ps(0.693147182f), lnM);
}

// Which chunks the kernels built on LnNormalAvx2 may take: a running test
// folded over a chunk's vectors, then read once, since a test and branch on
// every vector took a quarter of the time. x's bits plus 0x7f800000 wrap the
// positive, normal, finite floats, and those alone, onto the integers up to
// −2^24 − 1, so one running maximum holds the test for every lane.
__attribute__((target("avx2,fma"))) inline __m256i NormalTestStartAvx2() {
  return _mm256_set1_epi32(std::numeric_limits<int32_t>::min());
}
__attribute__((target("avx2,fma"))) inline __m256i FoldNormalTestAvx2(const __m256i folded, const __m256 x) {
  return _mm256_max_epi32(folded, _mm256_add_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(0x7f800000)));
}
// True when a lane of a folded vector was not a positive, normal, finite
// number (NaN included).
__attribute__((target("avx2,fma"))) inline bool AnyOutsideNormalAvx2(const __m256i folded) {
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(folded, _mm256_set1_epi32(-0x1000001)))) != 0;
}

// Elements a chunk holds: four vectors.
constexpr int kNormalChunk = 32;

// The loop around such a kernel: vectorChunks(i) takes whole chunks from i up
// to the first one it declines and returns where it stopped; plain(i, n)
// takes that chunk, and the last partial one. The vector loop holds no call,
// so its constants stay in registers (with the plain call inside, they were
// rebuilt every block).
template <typename VectorChunks, typename Plain>
inline void NormalChunksOrPlain(int len, VectorChunks vectorChunks, Plain plain) {
  int i = 0;
  while ((i = vectorChunks(i)) < len) {
    const int n = len - i < kNormalChunk ? len - i : kNormalChunk;
    plain(i, n);
    i += n;
  }
}

}  // namespace DSP::detail
#endif
