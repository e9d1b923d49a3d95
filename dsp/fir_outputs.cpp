#include "dsp/detail/fir_outputs.h"

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"
#include "dsp/filter_kernels.h"

// The vector versions share one body (detail/simd_lanes.h), with each
// multiply and add fused.

namespace DSP::detail {
namespace {

// Outputs per pass: four windows share every tap vector loaded, and with two
// accumulators each, eight fused multiply-adds are in flight, as many as two
// pipelines of four cycles' latency take.
constexpr int kFirGroup = 4;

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

// kOutputs consecutive outputs. Each output's arithmetic is the same for any
// kOutputs: its two accumulators take the tap vectors in the same order.
template <typename V, int kOutputs>
__attribute__((always_inline)) inline void FirGroup(const float* taps, int floats, const float* window,
                                                    int64_t stride, Cplx32f* out) {
  constexpr int kW = kLaneCount<V>;
  V acc[kOutputs][2] = {};
  int j = 0;
  for (; j + 2 * kW <= floats; j += 2 * kW) {
    V t0, t1;
    LoadLanes(taps + j, t0);
    LoadLanes(taps + j + kW, t1);
#pragma GCC unroll 8
    for (int m = 0; m < kOutputs; ++m) {
      V x0, x1;
      LoadLanes(window + m * stride + j, x0);
      LoadLanes(window + m * stride + j + kW, x1);
      acc[m][0] += t0 * x0;
      acc[m][1] += t1 * x1;
    }
  }
  if (j + kW <= floats) {
    V t;
    LoadLanes(taps + j, t);
#pragma GCC unroll 8
    for (int m = 0; m < kOutputs; ++m) {
      V x;
      LoadLanes(window + m * stride + j, x);
      acc[m][0] += t * x;
    }
  }
  for (int m = 0; m < kOutputs; ++m) {
    const V sum = acc[m][0] + acc[m][1];
    StoreFirPair(sum, out + m);
  }
}

template <typename V>
__attribute__((always_inline)) inline void FirOutputsOf(const float* taps, int floats, const float* window,
                                                        int64_t stride, int64_t count, Cplx32f* out) {
  int64_t m = 0;
  for (; m + kFirGroup <= count; m += kFirGroup) {
    FirGroup<V, kFirGroup>(taps, floats, window + m * stride, stride, out + m);
  }
  for (; m < count; ++m) {
    FirGroup<V, 1>(taps, floats, window + m * stride, stride, out + m);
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
