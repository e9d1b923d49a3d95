#include "dsp/variants/qra/polyphase_kernels.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"

// The vector versions share one body (detail/simd_lanes.h), with each
// multiply and add fused.

namespace DSP::detail {

namespace {

// Phases per pass: each window vector loaded serves this many multiply-adds;
// the factors above four take several passes.
constexpr int kMaxInterpPhases = 4;

// Sums in flight per pass: fewer leave the fused multiply-adds waiting on
// one another (twelve measured a quarter faster than eight with AVX-512);
// AVX2 has registers for eight.
template <typename V>
constexpr int kInterpSums = kLaneCount<V> == 16 ? 12 : 8;

// Vectors of inputs per pass for kPhases phases.
template <typename V, int kPhases>
constexpr int kInterpBlocks = (kInterpSums<V> + kPhases - 1) / kPhases;

// Where a pass writes every phase, its outputs are consecutive: output
// vector k of a block is InterleaveSamples of the phases' sums, written a
// vector at a time rather than a sample at a time.

// The kPhases outputs of one input: floats c·2kPhases .. of v.
template <int kPhases, int kC, typename V, size_t... I>
__attribute__((always_inline)) inline void StoreInputOutputs(const V& v, Cplx32f* to, std::index_sequence<I...>) {
  const auto outputs = __builtin_shufflevector(v, v, static_cast<int>(kC * 2 * kPhases + I)...);
  StoreLanes(outputs, to);
}

// Input c of vector v goes to inputs[c·dstStride].
template <int kPhases, typename V, size_t... C>
__attribute__((always_inline)) inline void StoreEachInput(const V& v, Cplx32f* inputs, int64_t dstStride,
                                                          std::index_sequence<C...>) {
  (StoreInputOutputs<kPhases, static_cast<int>(C)>(v, inputs + static_cast<int64_t>(C) * dstStride,
                                                    std::make_index_sequence<2 * kPhases>{}),
   ...);
}

// Output vector kK of a block laid out as if the pass wrote every phase; a
// pass of some phases only (dstStride above kPhases) stores each input's
// outputs apart.
template <int kPhases, int kK, typename V>
__attribute__((always_inline)) inline void StoreInterleavedVector(const V (&sums)[kPhases], Cplx32f* dst,
                                                                  int64_t dstStride) {
  constexpr int kInputs = kLaneCount<V> / 2;
  V out;
  InterleaveSamples<kK>(sums, out);
  if (dstStride == kPhases) {
    StoreLanes(out, dst + kK * kInputs);
  } else if constexpr (kInputs % kPhases == 0) {
    constexpr int kInputsPerVector = kInputs / kPhases;
    StoreEachInput<kPhases>(out, dst + kK * kInputsPerVector * dstStride, dstStride,
                            std::make_index_sequence<kInputsPerVector>{});
  }
}

template <int kPhases, typename V, size_t... K>
__attribute__((always_inline)) inline void StoreInterleaved(const V (&sums)[kPhases], Cplx32f* dst,
                                                            int64_t dstStride, std::index_sequence<K...>) {
  (StoreInterleavedVector<kPhases, static_cast<int>(K)>(sums, dst, dstStride), ...);
}

// kPhases phases of kBlocks vectors of consecutive inputs from i. Phase p of
// the pass's input j goes to dst[j·dstStride + p].
template <typename V, int kPhases, int kBlocks>
__attribute__((always_inline)) inline void InterpPass(const Cplx32f* w, int64_t i, const float* phaseTaps, int rows,
                                                      int upFactor, Cplx32f* dst, int64_t dstStride) {
  constexpr int kInputs = kLaneCount<V> / 2;  // per vector
  V acc[kBlocks][kPhases] = {};
  for (int r = 0; r < rows; ++r) {
    const float* taps = phaseTaps + int64_t{r} * upFactor;
    V x[kBlocks];
#pragma GCC unroll 8
    for (int b = 0; b < kBlocks; ++b) {
      LoadLanes(w + i + b * kInputs + r, x[b]);
      if constexpr (kPhases > 1) KeepInRegister(x[b]);
    }
#pragma GCC unroll 4
    for (int p = 0; p < kPhases; ++p) {
      const V tap = V{} + taps[p];
#pragma GCC unroll 8
      for (int b = 0; b < kBlocks; ++b) acc[b][p] += tap * x[b];
    }
  }
  if constexpr (kPhases > 1) {
    if (dstStride == kPhases || kInputs % kPhases == 0) {
#pragma GCC unroll 12
      for (int b = 0; b < kBlocks; ++b) {
        StoreInterleaved(acc[b], dst + b * kInputs * dstStride, dstStride, std::make_index_sequence<kPhases>{});
      }
      return;
    }
  }
#pragma GCC unroll 12
  for (int b = 0; b < kBlocks; ++b) {
#pragma GCC unroll 8
    for (int j = 0; j < kInputs; ++j) {
      Cplx32f* group = dst + (b * kInputs + j) * dstStride;
#pragma GCC unroll 4
      for (int p = 0; p < kPhases; ++p) group[p] = {acc[b][p][2 * j], acc[b][p][2 * j + 1]};
    }
  }
}

// Phases p0 .. p0 + kPhases − 1 of every input. The inputs after the last
// whole pass take one more, into a scratch block (its lanes past them read
// the window's slack and are dropped), so that every output is a lane's
// chain.
template <typename V, int kPhases, int kBlocks = kInterpBlocks<V, kPhases>>
__attribute__((always_inline)) inline void InterpPhases(const Cplx32f* w, int n, const float* phaseTaps, int rows,
                                                        int upFactor, int p0, Cplx32f* out) {
  constexpr int kPass = kBlocks * kLaneCount<V> / 2;
  static_assert(kPass <= kInterpWindowSlack);
  int64_t i = 0;
  for (; i + kPass <= n; i += kPass) {
    InterpPass<V, kPhases, kBlocks>(w, i, phaseTaps + p0, rows, upFactor, out + i * upFactor + p0, upFactor);
  }
  if (i < n) {
    Cplx32f last[kPass * kPhases];
    InterpPass<V, kPhases, kBlocks>(w, i, phaseTaps + p0, rows, upFactor, last, kPhases);
    for (int64_t j = 0; i + j < n; ++j) {
      for (int p = 0; p < kPhases; ++p) out[(i + j) * upFactor + p0 + p] = last[j * kPhases + p];
    }
  }
}

template <typename V>
__attribute__((always_inline)) inline void InterpolateOf(const Cplx32f* w, int n, const float* phaseTaps, int rows,
                                                         int upFactor, Cplx32f* out) {
  for (int p0 = 0; p0 < upFactor; p0 += kMaxInterpPhases) {
    switch (std::min(upFactor - p0, kMaxInterpPhases)) {
      case 1: InterpPhases<V, 1>(w, n, phaseTaps, rows, upFactor, p0, out); break;
      case 2: InterpPhases<V, 2>(w, n, phaseTaps, rows, upFactor, p0, out); break;
      case 3: InterpPhases<V, 3>(w, n, phaseTaps, rows, upFactor, p0, out); break;
      default: InterpPhases<V, 4>(w, n, phaseTaps, rows, upFactor, p0, out); break;
    }
  }
}

}  // namespace

void InterpolateRealTapsGeneric(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor,
                                Cplx32f* out) {
  for (int64_t i = 0; i < n; ++i) {
    for (int p = 0; p < upFactor; ++p) {
      float re = 0.0f;
      float im = 0.0f;
      for (int r = 0; r < rows; ++r) {
        const float tap = phaseTaps[int64_t{r} * upFactor + p];
        re += tap * w[i + r].re;
        im += tap * w[i + r].im;
      }
      out[i * upFactor + p] = {re, im};
    }
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void InterpolateRealTapsAvx2(const Cplx32f* w, int n, const float* phaseTaps,
                                                                  int rows, int upFactor, Cplx32f* out) {
  InterpolateOf<Lanes8f>(w, n, phaseTaps, rows, upFactor, out);
}

__attribute__((target("avx512f"))) void InterpolateRealTapsAvx512(const Cplx32f* w, int n, const float* phaseTaps,
                                                                   int rows, int upFactor, Cplx32f* out) {
  InterpolateOf<Lanes16f>(w, n, phaseTaps, rows, upFactor, out);
}
#endif

void InterpolateRealTaps(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor, Cplx32f* out) {
#if defined(__x86_64__)
  if (HasAvx512()) return InterpolateRealTapsAvx512(w, n, phaseTaps, rows, upFactor, out);
  if (HasAvx2Fma()) return InterpolateRealTapsAvx2(w, n, phaseTaps, rows, upFactor, out);
#endif
  InterpolateRealTapsGeneric(w, n, phaseTaps, rows, upFactor, out);
}

void InterpolateComplexTaps_32fc(const Cplx32f* w, int n, const Cplx32f* rows, int taps,
                                 int upFactor, Cplx32f* out) {
  for (int i = 0; i < n; ++i) {
    Cplx32f* group = out + static_cast<int64_t>(i) * upFactor;
    for (int p = 0; p < upFactor; ++p) {
      float re = 0.0f;
      float im = 0.0f;
      for (int r = 0; r < taps; ++r) {
        const Cplx32f h = rows[static_cast<int64_t>(r) * upFactor + p];
        const Cplx32f x = w[i + r];
        re += h.re * x.re - h.im * x.im;
        im += h.re * x.im + h.im * x.re;
      }
      group[p] = {re, im};
    }
  }
}

}  // namespace DSP::detail
