#include "dsp/detail/fir_outputs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"
#include "dsp/filter_kernels.h"

// The vector versions share one body (detail/simd_lanes.h), with each
// multiply and add fused.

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

__attribute__((always_inline)) inline void StoreFirPairs(const Lanes16f (&s)[8], Cplx32f* out, int64_t spacing) {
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
  const Lanes16f pairs =
      __builtin_shufflevector(q[0], q[1], 0, 1, 8, 9, 4, 5, 12, 13, 16, 17, 24, 25, 20, 21, 28, 29) +
      __builtin_shufflevector(q[0], q[1], 2, 3, 10, 11, 6, 7, 14, 15, 18, 19, 26, 27, 22, 23, 30, 31);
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
__attribute__((always_inline)) inline void FirSliding(const float* taps, int vectors, const float* window,
                                                      Cplx32f* out, int64_t spacing) {
  constexpr int kW = kLaneCount<V>;
  V acc[kFirGroup] = {};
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
  StoreFirPairs(acc, out, spacing);
}

#if defined(__x86_64__)
// At full rate the AVX-512 version fills the lanes with the outputs instead,
// a complex output per pair: no padding lanes, no sums across lanes, and each
// output is one chain of fused multiply-adds over the taps in order, lane by
// lane. The window vector of tap k lies k samples past an aligned one: it is
// shifted out of two aligned loads in a register, since a load that crosses
// a cache line costs about as much as two. Outputs before the first aligned
// window and after the last whole pass take the same chain one at a time.
// Written with the instruction set's own operations, fused whatever the
// optimisation level, so the one-at-a-time chain matches the lanes' bit for
// bit.
constexpr int kAcrossBlocks = 8;   // vectors of outputs per pass: sums in flight
constexpr int kAcrossSamples = 8;  // complex outputs per vector

// Tap k0 + kShift for every block: block b's window vector starts kShift
// samples into aligned vector b.
template <int kShift>
__attribute__((target("avx512f"), always_inline)) inline void AcrossTap(const float* taps, int k0, int count,
                                                                       const __m512 (&aligned)[kAcrossBlocks + 1],
                                                                       __m512 (&acc)[kAcrossBlocks]) {
  if (k0 + kShift >= count) return;
  const __m512 t = _mm512_set1_ps(taps[2 * (k0 + kShift)]);
#pragma GCC unroll 8
  for (int b = 0; b < kAcrossBlocks; ++b) {
    // (The unmasked form trips GCC 12's uninitialised-value warning.)
    const __m512 x = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(
        0xffff, _mm512_castps_si512(aligned[b + 1]), _mm512_castps_si512(aligned[b]), 2 * kShift));
    acc[b] = _mm512_fmadd_ps(t, x, acc[b]);
  }
}

template <int... kShifts>
__attribute__((target("avx512f"), always_inline)) inline void AcrossTaps(const float* taps, int k0, int count,
                                                                        const __m512 (&aligned)[kAcrossBlocks + 1],
                                                                        __m512 (&acc)[kAcrossBlocks],
                                                                        std::integer_sequence<int, kShifts...>) {
  (AcrossTap<kShifts>(taps, k0, count, aligned, acc), ...);
}

// kAcrossBlocks vectors of consecutive outputs, the first window aligned.
__attribute__((target("avx512f"), always_inline)) inline void FirAcross(const float* taps, int count,
                                                                       const float* window, Cplx32f* out) {
  __m512 acc[kAcrossBlocks];
#pragma GCC unroll 8
  for (int b = 0; b < kAcrossBlocks; ++b) acc[b] = _mm512_setzero_ps();
  for (int k0 = 0; k0 < count; k0 += kAcrossSamples) {
    __m512 aligned[kAcrossBlocks + 1];
#pragma GCC unroll 9
    for (int b = 0; b <= kAcrossBlocks; ++b) aligned[b] = _mm512_load_ps(window + 2 * (k0 + b * kAcrossSamples));
    AcrossTaps(taps, k0, count, aligned, acc, std::make_integer_sequence<int, kAcrossSamples>{});
  }
#pragma GCC unroll 8
  for (int b = 0; b < kAcrossBlocks; ++b) {
    _mm512_storeu_ps(reinterpret_cast<float*>(out + b * kAcrossSamples), acc[b]);
  }
}

// One output of FirAcross's chain.
__attribute__((target("avx512f"), always_inline)) inline void FirAcrossAlone(const float* taps, int count,
                                                                            const float* window, Cplx32f* out) {
  float re = 0.0f;
  float im = 0.0f;
  for (int k = 0; k < count; ++k) {
    re = __builtin_fmaf(taps[2 * k], window[2 * k], re);
    im = __builtin_fmaf(taps[2 * k], window[2 * k + 1], im);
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
  for (; m + kPass <= count; m += kPass) FirAcross(taps, tapCount, window + 2 * m, out + m);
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
