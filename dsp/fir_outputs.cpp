#include "dsp/detail/fir_outputs.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"
#include "dsp/filter_kernels.h"

// The vector versions share one body (detail/simd_lanes.h), with each
// multiply and add fused; the AVX-512 version's full-rate form, below, is
// its own.

namespace DSP::detail {
namespace {

// Outputs per pass: eight sums in flight, one per output, as many fused
// multiply-adds as two pipelines of four cycles' latency take.
constexpr int kFirGroup = 8;  // StoreFirPairs' count

// Even and odd lanes summed apart, halving the vector until one pair is left.
__attribute__((always_inline)) inline void StoreFirPair(const Lanes8f& s, Cplx32f* out) {
  const Lanes4f q = __builtin_shufflevector(s, s, 0, 1, 2, 3) + __builtin_shufflevector(s, s, 4, 5, 6, 7);
  out->re = q[0] + q[2];
  out->im = q[1] + q[3];
}

__attribute__((always_inline)) inline void StoreFirPair(const Lanes16f& s, Cplx32f* out) {
  const Lanes8f h = __builtin_shufflevector(s, s, 0, 1, 2, 3, 4, 5, 6, 7) +
                    __builtin_shufflevector(s, s, 8, 9, 10, 11, 12, 13, 14, 15);
  StoreFirPair(h, out);
}

// StoreFirPair of eight sums at once, each lane added to the same partner in
// the same order, so an output's bits do not depend on which of the two wrote
// it; the halves of two vectors are added in one vector, so that the eight
// pairs come out together in pair[0..7] (out[g * spacing] = pair[g]) for a
// quarter of the additions and shuffles.
__attribute__((always_inline)) inline void StoreFirPairs(const Lanes8f (&s)[8], Cplx32f* out, int64_t spacing) {
  Lanes8f q[4];
  for (int i = 0; i < 4; ++i) {
    q[i] = __builtin_shufflevector(s[2 * i], s[2 * i + 1], 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(s[2 * i], s[2 * i + 1], 4, 5, 6, 7, 12, 13, 14, 15);
  }
  Lanes8f pairs[2];
  for (int i = 0; i < 2; ++i) {
    pairs[i] = __builtin_shufflevector(q[2 * i], q[2 * i + 1], 0, 1, 4, 5, 8, 9, 12, 13) +
               __builtin_shufflevector(q[2 * i], q[2 * i + 1], 2, 3, 6, 7, 10, 11, 14, 15);
  }
  if (spacing == 1) {
    StoreLanes(pairs[0], out);
    StoreLanes(pairs[1], out + 4);
    return;
  }
  for (int g = 0; g < 8; ++g) out[g * spacing] = {pairs[g / 4][2 * (g % 4)], pairs[g / 4][2 * (g % 4) + 1]};
}

__attribute__((always_inline)) inline void FirPairs(const Lanes16f (&s)[8], Lanes16f& pairs) {
  // Halves: h[i] holds sum 2i's eight lanes, then sum 2i + 1's.
  Lanes16f h[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = __builtin_shufflevector(s[2 * i], s[2 * i + 1], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23) +
           __builtin_shufflevector(s[2 * i], s[2 * i + 1], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30,
                                   31);
  }
  // Quarters: q[i] holds sums 4i, 4i + 2, 4i + 1, 4i + 3, four lanes each.
  Lanes16f q[2];
  for (int i = 0; i < 2; ++i) {
    q[i] = __builtin_shufflevector(h[2 * i], h[2 * i + 1], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27) +
           __builtin_shufflevector(h[2 * i], h[2 * i + 1], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30,
                                   31);
  }
  // Pairs, in order: lanes 0, 1 of each quarter plus its lanes 2, 3.
  pairs = __builtin_shufflevector(q[0], q[1], 0, 1, 8, 9, 4, 5, 12, 13, 16, 17, 24, 25, 20, 21, 28, 29) +
          __builtin_shufflevector(q[0], q[1], 2, 3, 10, 11, 6, 7, 14, 15, 18, 19, 26, 27, 22, 23, 30, 31);
}

__attribute__((always_inline)) inline void StoreFirPairs(const Lanes16f (&s)[8], Cplx32f* out, int64_t spacing) {
  Lanes16f pairs;
  FirPairs(s, pairs);
  if (spacing == 1) {
    StoreLanes(pairs, out);
    return;
  }
  for (int g = 0; g < 8; ++g) out[g * spacing] = {pairs[2 * g], pairs[2 * g + 1]};
}

// Every output, whichever form below computes it, is one accumulator that
// takes the tap vectors in order, then StoreFirPair: the forms differ only in
// which loads they share.

template <typename V>
__attribute__((always_inline)) inline void FirAlone(const float* taps, int vectors, const float* window,
                                                    Cplx32f* out) {
  constexpr int kW = kLaneCount<V>;
  V acc = {};
  for (int k = 0; k < vectors; ++k) {
    V t, x;
    LoadLanes(taps + k * kW, t);
    LoadLanes(window + k * kW, x);
    acc += t * x;
  }
  StoreFirPair(acc, out);
}

// kFirGroup outputs whose windows lie `stride` floats apart: each tap vector
// loaded serves all of them.
template <typename V>
__attribute__((always_inline)) inline void FirGroup(const float* taps, int vectors, const float* window,
                                                    int64_t stride, Cplx32f* out) {
  constexpr int kW = kLaneCount<V>;
  V acc[kFirGroup] = {};
  for (int k = 0; k < vectors; ++k) {
    V t;
    LoadLanes(taps + k * kW, t);
#pragma GCC unroll 8
    for (int g = 0; g < kFirGroup; ++g) {
      V x;
      LoadLanes(window + g * stride + k * kW, x);
      acc[g] += t * x;
    }
  }
  StoreFirPairs(acc, out, 1);
}

// kFirGroup outputs whose windows lie one vector apart (outputs `spacing`
// apart, where the stride divides a vector): window vector k + g meets tap
// vector k in output g, so the window vectors slide through registers and
// each step loads one tap vector and one window vector for kFirGroup fused
// multiply-adds, where the plain group loads a window vector for each.
template <typename V>
__attribute__((always_inline)) inline void FirSlidingSums(const float* taps, int vectors, const float* window,
                                                          V (&acc)[kFirGroup]) {
  constexpr int kW = kLaneCount<V>;
  V x[kFirGroup];
#pragma GCC unroll 8
  for (int g = 0; g + 1 < kFirGroup; ++g) LoadLanes(window + g * kW, x[g]);
  for (int k = 0; k < vectors; ++k) {
    LoadLanes(window + (k + kFirGroup - 1) * kW, x[kFirGroup - 1]);
    V t;
    LoadLanes(taps + k * kW, t);
#pragma GCC unroll 8
    for (int g = 0; g < kFirGroup; ++g) acc[g] += t * x[g];
#pragma GCC unroll 8
    for (int g = 0; g + 1 < kFirGroup; ++g) x[g] = x[g + 1];
  }
}

template <typename V>
__attribute__((always_inline)) inline void FirSliding(const float* taps, int vectors, const float* window,
                                                      Cplx32f* out, int64_t spacing) {
  V acc[kFirGroup] = {};
  FirSlidingSums(taps, vectors, window, acc);
  StoreFirPairs(acc, out, spacing);
}

// The kSpacing sliding groups of a block (outputs c + g·kSpacing for group
// c), their pairs interleaved into the outputs' order and stored a vector at
// a time rather than a sample at a time.
template <int kSpacing, size_t... C>
__attribute__((always_inline)) inline void FirSlidingBlock(const float* taps, int vectors, const float* window,
                                                           int64_t stride, Cplx32f* out, std::index_sequence<C...>) {
  Lanes16f pairs[kSpacing];
  for (int c = 0; c < kSpacing; ++c) {
    Lanes16f acc[kFirGroup] = {};
    FirSlidingSums(taps, vectors, window + c * stride, acc);
    FirPairs(acc, pairs[c]);
  }
  (
      [&] {
        Lanes16f ordered;
        InterleaveSamples<static_cast<int>(C)>(pairs, ordered);
        StoreLanes(ordered, out + C * kFirGroup);
      }(),
      ...);
}

#if defined(__x86_64__)
// At full rate the AVX-512 version fills the lanes with the outputs instead,
// a complex output per pair: no padding lanes and no sums across lanes. The
// window vector of tap k for a vector of outputs lies k samples past an
// aligned one: it is shifted out of two aligned loads in a register (a load
// that crosses a cache line costs about as much as two), and each shifted
// vector serves every tap eight samples apart that meets it in another
// vector of outputs, up to kAcrossRows of them. Each output is one chain of
// fused multiply-adds over the taps in a fixed order; outputs before the
// first aligned window run the same chain one at a time, and so do those
// after the last whole pass unless they fill a vector: then a pass limited
// to them (its loads masked to the window, its stores to the outputs) costs
// less than their chains one by one, which took a tenth of the time at 31
// taps in calls of 4096 outputs. Written with the instruction set's own
// operations, fused whatever the optimisation level, so that the two forms
// match bit for bit.
// Vectors of outputs per pass, the sums in flight: ten measured fastest
// (a fifth faster than eight) of those whose registers fit.
constexpr int kAcrossBlocks = 10;
constexpr int kAcrossSamples = 8;  // complex outputs per vector
constexpr int kAcrossRows = 4;     // taps that share a shifted window vector
constexpr int kAcrossFloats = 2 * kAcrossSamples;

// Lanes of the vector `offset` floats past a pass's start whose float lies
// before `end`.
__attribute__((always_inline)) inline __mmask16 AcrossLanesBefore(int64_t end, int64_t offset) {
  const auto lanes = static_cast<unsigned>(std::clamp<int64_t>(end - offset, 0, kAcrossFloats));
  return static_cast<__mmask16>((1u << lanes) - 1u);
}

// Taps kShift + 8·(q0 + j), j < kRows, of every block: shifted window vector
// m meets tap j in block m − j.
template <int kShift, int kRows>
__attribute__((target("avx512f"), always_inline)) inline void AcrossShift(
    const float* taps, int q0, const __m512 (&aligned)[kAcrossBlocks + kAcrossRows], __m512 (&acc)[kAcrossBlocks]) {
  __m512 t[kRows];
#pragma GCC unroll 4
  for (int j = 0; j < kRows; ++j) t[j] = _mm512_set1_ps(taps[2 * (kShift + kAcrossSamples * (q0 + j))]);
#pragma GCC unroll 16
  for (int m = 0; m < kAcrossBlocks + kRows - 1; ++m) {
    // (The unmasked form trips GCC 12's uninitialised-value warning.)
    const __m512 x = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(
        0xffff, _mm512_castps_si512(aligned[m + 1]), _mm512_castps_si512(aligned[m]), 2 * kShift));
#pragma GCC unroll 4
    for (int j = 0; j < kRows; ++j) {
      if (m - j >= 0 && m - j < kAcrossBlocks) acc[m - j] = _mm512_fmadd_ps(t[j], x, acc[m - j]);
    }
  }
}

template <int kShift>
__attribute__((target("avx512f"), always_inline)) inline void AcrossShiftOfRows(
    const float* taps, int q0, int count, const __m512 (&aligned)[kAcrossBlocks + kAcrossRows],
    __m512 (&acc)[kAcrossBlocks]) {
  // Taps kShift + 8q below count, from q0 on.
  const int rows = std::clamp((count - kShift + kAcrossSamples - 1) / kAcrossSamples - q0, 0, kAcrossRows);
  switch (rows) {
    case 4: return AcrossShift<kShift, 4>(taps, q0, aligned, acc);
    case 3: return AcrossShift<kShift, 3>(taps, q0, aligned, acc);
    case 2: return AcrossShift<kShift, 2>(taps, q0, aligned, acc);
    case 1: return AcrossShift<kShift, 1>(taps, q0, aligned, acc);
    default: return;
  }
}

template <int... kShifts>
__attribute__((target("avx512f"), always_inline)) inline void AcrossShifts(
    const float* taps, int q0, int count, const __m512 (&aligned)[kAcrossBlocks + kAcrossRows],
    __m512 (&acc)[kAcrossBlocks], std::integer_sequence<int, kShifts...>) {
  (AcrossShiftOfRows<kShifts>(taps, q0, count, aligned, acc), ...);
}

// kAcrossBlocks vectors of consecutive outputs, the first window aligned.
// A kLimited pass reads only the window's first `readable` floats (masked-off
// lanes are neither read nor faulted on) and stores only its first `outputs`.
template <bool kLimited>
__attribute__((target("avx512f"), always_inline)) inline void FirAcross(const float* taps, int count,
                                                                       const float* window, Cplx32f* out,
                                                                       int64_t readable = 0, int64_t outputs = 0) {
  __m512 acc[kAcrossBlocks];
#pragma GCC unroll 16
  for (int b = 0; b < kAcrossBlocks; ++b) acc[b] = _mm512_setzero_ps();
  for (int q0 = 0; q0 * kAcrossSamples < count; q0 += kAcrossRows) {
    __m512 aligned[kAcrossBlocks + kAcrossRows];
#pragma GCC unroll 16
    for (int m = 0; m < kAcrossBlocks + kAcrossRows; ++m) {
      const int64_t offset = int64_t{kAcrossFloats} * (q0 + m);
      if constexpr (kLimited) {
        // The address as an integer: it may lie past the window's end.
        const auto* at = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(window) + sizeof(float) * offset);
        aligned[m] = _mm512_maskz_load_ps(AcrossLanesBefore(readable, offset), at);
      } else {
        aligned[m] = _mm512_load_ps(window + offset);
      }
    }
    AcrossShifts(taps, q0, count, aligned, acc, std::make_integer_sequence<int, kAcrossSamples>{});
  }
#pragma GCC unroll 16
  for (int b = 0; b < kAcrossBlocks; ++b) {
    const int64_t offset = int64_t{kAcrossFloats} * b;
    if constexpr (kLimited) {
      const __mmask16 keep = AcrossLanesBefore(2 * outputs, offset);
      if (keep != 0) _mm512_mask_storeu_ps(reinterpret_cast<float*>(out) + offset, keep, acc[b]);
    } else {
      _mm512_storeu_ps(reinterpret_cast<float*>(out) + offset, acc[b]);
    }
  }
}

// One output of FirAcross's chain, its taps in the same order: by groups of
// kAcrossRows vectors, shift by shift, row by row.
__attribute__((target("avx512f"), always_inline)) inline void FirAcrossAlone(const float* taps, int count,
                                                                            const float* window, Cplx32f* out) {
  float re = 0.0f;
  float im = 0.0f;
  for (int q0 = 0; q0 * kAcrossSamples < count; q0 += kAcrossRows) {
    for (int shift = 0; shift < kAcrossSamples; ++shift) {
      for (int q = q0; q < q0 + kAcrossRows; ++q) {
        const int k = shift + kAcrossSamples * q;
        if (k >= count) break;
        re = __builtin_fmaf(taps[2 * k], window[2 * k], re);
        im = __builtin_fmaf(taps[2 * k], window[2 * k + 1], im);
      }
    }
  }
  *out = {re, im};
}

__attribute__((target("avx512f"), always_inline)) inline void FirOutputsAcross(const float* taps, int floats,
                                                                              const float* window, int64_t count,
                                                                              Cplx32f* out) {
  constexpr int64_t kPass = kAcrossBlocks * kAcrossSamples;
  constexpr int64_t kSampleBytes = sizeof(Cplx32f);
  const int tapCount = floats / 2;
  // Windows step by one sample: one of the first eight starts a cache line.
  const auto misalignment = static_cast<int64_t>(reinterpret_cast<uintptr_t>(window) % sizeof(__m512));
  const int64_t head = std::min(count, (int64_t{sizeof(__m512)} - misalignment) % int64_t{sizeof(__m512)} / kSampleBytes);
  int64_t m = 0;
  for (; m < head; ++m) FirAcrossAlone(taps, tapCount, window + 2 * m, out + m);
  for (; m + kPass <= count; m += kPass) FirAcross<false>(taps, tapCount, window + 2 * m, out + m);
  if (count - m >= kAcrossSamples) {
    // The floats that the outputs left use, from the first one's window on.
    const int64_t readable = 2 * (count - 1 - m + tapCount);
    FirAcross<true>(taps, tapCount, window + 2 * m, out + m, readable, count - m);
    m = count;
  }
  for (; m < count; ++m) FirAcrossAlone(taps, tapCount, window + 2 * m, out + m);
}
#endif

template <typename V>
__attribute__((always_inline)) inline void FirOutputsOf(const float* taps, int floats, const float* window,
                                                        int64_t stride, int64_t count, Cplx32f* out) {
  constexpr int kW = kLaneCount<V>;
  const int vectors = (floats + kW - 1) / kW;
  int64_t m = 0;
  if (kW % stride == 0) {
    // Outputs m + c + g·spacing for g < kFirGroup form one sliding group.
    const int64_t spacing = kW / stride;
    const int64_t block = kFirGroup * spacing;
    for (; m + block <= count; m += block) {
      if constexpr (std::is_same_v<V, Lanes16f>) {
        if (spacing == 2) {
          FirSlidingBlock<2>(taps, vectors, window + m * stride, stride, out + m, std::make_index_sequence<2>{});
          continue;
        }
        if (spacing == 4) {
          FirSlidingBlock<4>(taps, vectors, window + m * stride, stride, out + m, std::make_index_sequence<4>{});
          continue;
        }
      }
      for (int64_t c = 0; c < spacing; ++c) {
        FirSliding<V>(taps, vectors, window + (m + c) * stride, out + m + c, spacing);
      }
    }
  }
  for (; m + kFirGroup <= count; m += kFirGroup) {
    FirGroup<V>(taps, vectors, window + m * stride, stride, out + m);
  }
  for (; m < count; ++m) {
    FirAlone<V>(taps, vectors, window + m * stride, out + m);
  }
}

}  // namespace

void FirOutputsGeneric(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                       Cplx32f* out) {
  for (int64_t m = 0; m < count; ++m) {
    MultiplyAccumulatePairs_32f(taps, window + m * stride, floats, &out[m].re, &out[m].im);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void FirOutputsAvx2(const float* taps, int floats, const float* window,
                                                         int64_t stride, int64_t count, Cplx32f* out) {
  FirOutputsOf<Lanes8f>(taps, floats, window, stride, count, out);
}

__attribute__((target("avx512f"))) void FirOutputsAvx512(const float* taps, int floats, const float* window,
                                                          int64_t stride, int64_t count, Cplx32f* out) {
  if (stride == 2) return FirOutputsAcross(taps, floats, window, count, out);
  FirOutputsOf<Lanes16f>(taps, floats, window, stride, count, out);
}
#endif

void FirOutputs(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                Cplx32f* out) {
#if defined(__x86_64__)
  if (HasAvx512()) return FirOutputsAvx512(taps, floats, window, stride, count, out);
  if (HasAvx2Fma()) return FirOutputsAvx2(taps, floats, window, stride, count, out);
#endif
  FirOutputsGeneric(taps, floats, window, stride, count, out);
}

}  // namespace DSP::detail
