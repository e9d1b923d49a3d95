#pragma once

// The natural logarithm of 8 floats in AVX2 with FMA, at the accuracy that
// levels in decibels need; not part of the public interface. Every caller
// turns it into decibels (4.34 dB a unit), where 0.001 dB is the finest
// resolution any result is read to: the error here is under 3e-6 absolute
// (2e-6 from the polynomial, the rest the float rounding of results up to
// 88), under 1.3e-5 dB, a seventieth of that. Near x = 1 it is relative as well
// (ln(1 + f) is formed as f + f²·q(f), so the error shrinks with f). That
// lets the polynomial be of degree 4 in place of the degree 9 that the last
// half-unit takes, and the range reduction be three integer operations with
// no compare or blend.
//
// Only positive, normal, finite inputs: callers test a block with
// OutsideNormalAvx2 and take such blocks through their plain loop, which
// deals with zero, subnormals, infinities, NaN and negative values (rare in
// spectra, so the test costs less than handling them in every block would).

#if defined(__x86_64__)
#include <immintrin.h>

#include <limits>

namespace DSP::detail {

// Bits that move [√½, √2) onto one exponent: adding them to x's bits makes
// the exponent field e + 127 for x = m · 2^e with m in [√½, √2).
constexpr int kLnShift = 0x3f800000 - 0x3f3504f3;  // 1.0f less √½ (rounded down)

__attribute__((target("avx2,fma"))) inline __m256 LnNormalAvx2(const __m256 x) {
  const __m256i bits = _mm256_add_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(kLnShift));
  const __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)));
  const __m256 m = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)),
                                                        _mm256_set1_epi32(0x3f3504f3)));
  const __m256 f = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));  // exact: m is within a factor of two of 1
  // q(f) ≈ (ln(1 + f) − f) / f², a weighted minimax fit on [√½ − 1, √2 − 1),
  // in Estrin's form: the chain of dependent operations, not the count, is
  // what limits a block.
  const __m256 f2 = _mm256_mul_ps(f, f);
  const __m256 low = _mm256_fmadd_ps(f, _mm256_set1_ps(3.3262361607e-1f), _mm256_set1_ps(-4.9987507435e-1f));
  const __m256 high = _mm256_fmadd_ps(f, _mm256_set1_ps(2.2070729477e-1f), _mm256_set1_ps(-2.5458856302e-1f));
  const __m256 top = _mm256_fmadd_ps(f2, _mm256_set1_ps(-1.4106312334e-1f), high);
  const __m256 q = _mm256_fmadd_ps(f2, top, low);
  const __m256 lnM = _mm256_fmadd_ps(f2, q, f);
  // ln 2 as one float: e times its error (under 2e-8 · 128) is far below the bound.
  return _mm256_fmadd_ps(e, _mm256_set1_ps(0.693147182f), lnM);
}

// True when a lane of x is not a positive, normal, finite number (NaN included).
__attribute__((target("avx2,fma"))) inline bool OutsideNormalAvx2(const __m256 x) {
  const __m256 below = _mm256_cmp_ps(x, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_NGE_UQ);
  const __m256 above = _mm256_cmp_ps(x, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_GT_OQ);
  return _mm256_movemask_ps(_mm256_or_ps(below, above)) != 0;
}

// The loop around a kernel built on the two above: vectorBlocks(i) takes
// whole blocks of 8 from i up to the first one it declines and returns where
// it stopped; plain(i, n) takes that block and the last partial one. The
// vector loop holds no call, so its constants stay in registers (with the
// plain call inside, they were rebuilt every block, a third of the time).
template <typename VectorBlocks, typename Plain>
inline void NormalBlocksOrPlain(int len, VectorBlocks vectorBlocks, Plain plain) {
  int i = 0;
  while ((i = vectorBlocks(i)) + 8 <= len) {
    plain(i, 8);
    i += 8;
  }
  plain(i, len - i);
}

}  // namespace DSP::detail
#endif
