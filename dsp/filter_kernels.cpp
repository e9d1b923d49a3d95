#include "dsp/filter_kernels.h"

#include "dsp/detail/kernel.h"
#include "dsp/detail/simd_lanes.h"

namespace DSP::detail {

namespace {

// 32-byte vectors (detail/simd_lanes.h): one AVX register in the AVX2 clone,
// two SSE registers in the baseline one.

// acc += a[0 .. lanes) * b[0 .. lanes).
template <typename Vec, typename T>
__attribute__((always_inline)) inline void MultiplyAdd(Vec& acc, const T* a, const T* b) {
  Vec va;
  Vec vb;
  LoadLanes(a, va);
  LoadLanes(b, vb);
  acc += va * vb;
}

// Four independent accumulators, each lane of which sees only indices of
// one residue modulo the lane count; stores their lane-wise sum in lanes and
// returns the first index not consumed.
template <typename Vec, typename T>
__attribute__((always_inline)) inline int AccumulateLanes(const T* a, const T* b, int n,
                                                          T (&lanes)[sizeof(Vec) / sizeof(T)]) {
  constexpr int kLanes = sizeof(Vec) / sizeof(T);
  Vec acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  int i = 0;
  for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
    MultiplyAdd(acc0, a + i, b + i);
    MultiplyAdd(acc1, a + i + kLanes, b + i + kLanes);
    MultiplyAdd(acc2, a + i + 2 * kLanes, b + i + 2 * kLanes);
    MultiplyAdd(acc3, a + i + 3 * kLanes, b + i + 3 * kLanes);
  }
  for (; i + kLanes <= n; i += kLanes) {
    MultiplyAdd(acc0, a + i, b + i);
  }
  const Vec sum = (acc0 + acc1) + (acc2 + acc3);
  StoreLanes(sum, lanes);
  return i;
}

}  // namespace

DSP_HOT_KERNEL
void MultiplyAccumulatePairs_32f(const float* a, const float* b, int n, float* evenSum,
                                 float* oddSum) {
  float lanes[8];
  const int done = AccumulateLanes<Lanes8f>(a, b, n, lanes);
  // done is a multiple of 8, so lane parity is index parity.
  float sums[2] = {(lanes[0] + lanes[2]) + (lanes[4] + lanes[6]),
                   (lanes[1] + lanes[3]) + (lanes[5] + lanes[7])};
  for (int i = done; i < n; ++i) {
    sums[i & 1] += a[i] * b[i];
  }
  *evenSum = sums[0];
  *oddSum = sums[1];
}

float Dot_32f(const float* a, const float* b, int n) {
  float even = 0.0f;
  float odd = 0.0f;
  MultiplyAccumulatePairs_32f(a, b, n, &even, &odd);
  return even + odd;
}

DSP_HOT_KERNEL
double Dot_64f(const double* a, const double* b, int n) {
  double lanes[4];
  const int done = AccumulateLanes<Lanes4d>(a, b, n, lanes);
  double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (int i = done; i < n; ++i) {
    sum += a[i] * b[i];
  }
  return sum;
}

}  // namespace DSP::detail
