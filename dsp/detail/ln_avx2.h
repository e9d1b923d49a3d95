#pragma once

// The natural logarithm of 8 floats in AVX2 with FMA, in two lengths, for
// levels in decibels; not part of the public interface. Every caller turns
// it into decibels (4.34 dB a unit), where 0.001 dB is the finest resolution
// any result is read to, an error of 2.3e-4 in the logarithm. The errors are
// absolute, not relative: near x = 1 the result is a difference of two terms
// and carries the same error as elsewhere.
//   LnNormalAvx2  under 2e-5 (8.7e-6 from a polynomial of degree 5, the rest
//                 the float rounding of the exponent's conversion and of
//                 results up to 88), under 9e-5 dB: for decibels that keep
//                 1e-4 dB.
//   LnShortAvx2   under 8e-5 (6.1e-5 from a polynomial of degree 4), under
//                 3.5e-4 dB, a third of the resolution: ten vector
//                 operations, the chunk test's included, against the thirteen
//                 of the usual short logarithm.
//
// x = t · 2^e with t in [1, 2). x's bits less an exponent bias, as an integer
// converted to float, is 2^23 (e + t − 1 − bias) (rounded by at most 64
// units), so ln x = ln 2 · (e + t − 1) + g(t) with g(t) = ln t − ln 2 (t − 1),
// which a polynomial holds; no compare or blend. The polynomials are in
// Horner's form, since the callers' chunks hold enough independent vectors to
// hide the chain.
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

// 1.0's bits.
constexpr int kOneBits = 0x3f800000;

// scale · ln x: a caller that wants the logarithm scaled (to decibels) gets
// it from coefficients that carry the scale, folded at compile time, without
// a multiply of its own; their rounding to float adds under 1e-7 of the result.
__attribute__((target("avx2,fma"))) inline __m256 LnNormalAvx2(const __m256 x, const double scale = 1.0) {
  const auto scaled = [scale](double coefficient) { return static_cast<float>(coefficient * scale); };
  const __m256i sinceOne = _mm256_sub_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(kOneBits));
  const __m256 t = _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x007fffff))),
                                _mm256_set1_ps(1.0f));
  // g(t), fitted on [1, 2) to minimise its largest error (Remez).
  __m256 g = _mm256_fmadd_ps(t, _mm256_set1_ps(scaled(3.1104016460e-2)), _mm256_set1_ps(scaled(-2.8873994537e-1)));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(scaled(1.1306261682e+0)));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(scaled(-2.4612221070e+0)));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(scaled(2.8361578140e+0)));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(scaled(-1.2479172551e+0)));
  const __m256 ln2Over2To23 = _mm256_set1_ps(scaled(8.2629582949e-8));
  return _mm256_fmadd_ps(_mm256_cvtepi32_ps(sinceOne), ln2Over2To23, g);
}

// Which chunks the kernels built on these logarithms may take: a running test
// folded over a chunk's vectors, then read once, since a test and branch on
// every vector took a quarter of the time. x's bits plus 0x7f800000 wrap the
// positive, normal, finite floats, and those alone, onto the integers up to
// −2^24 − 1, so one running maximum holds the test for every lane.
__attribute__((target("avx2,fma"))) inline __m256i NormalTestStartAvx2() {
  return _mm256_set1_epi32(std::numeric_limits<int32_t>::min());
}
__attribute__((target("avx2,fma"))) inline __m256i NormalOffsetAvx2(const __m256 x) {
  return _mm256_add_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(0x7f800000));
}
__attribute__((target("avx2,fma"))) inline __m256i FoldNormalTestAvx2(const __m256i folded, const __m256 x) {
  return _mm256_max_epi32(folded, NormalOffsetAvx2(x));
}
// True when a lane of a folded vector was not a positive, normal, finite
// number (NaN included).
__attribute__((target("avx2,fma"))) inline bool AnyOutsideNormalAvx2(const __m256i folded) {
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(folded, _mm256_set1_epi32(-0x1000001)))) != 0;
}

// The short logarithm. Its exponent bias is that of the chunk test's offset
// (e − 257 for a normal x), so that the compiler computes the offset once for
// both; the 130 ln 2 that this leaves is in the polynomial's constant term.
__attribute__((target("avx2,fma"))) inline __m256 LnShortAvx2(const __m256 x) {
  const __m256 t = _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x007fffff))),
                                _mm256_set1_ps(1.0f));
  // g(t) + 130 ln 2, g fitted on [1, 2) to minimise its largest error (Remez).
  __m256 g = _mm256_fmadd_ps(t, _mm256_set1_ps(-5.6571767696e-2f), _mm256_set1_ps(4.4717861125e-1f));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(-1.4699399899e+0f));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(2.1280247782e+0f));
  g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(8.9060502555e+1f));
  return _mm256_fmadd_ps(_mm256_cvtepi32_ps(NormalOffsetAvx2(x)), _mm256_set1_ps(8.2629582949e-8f), g);  // ln 2 / 2^23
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
