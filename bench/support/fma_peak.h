#pragma once

// The reference for kernels that multiply and add: single-precision fused
// multiply-adds per second that one core runs at its widest vectors, from a
// tight loop of independent chains (more than the pipelines' latency times
// their number), which nothing but the arithmetic limits.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

namespace peak_detail {

// Chains: twelve covers two pipelines of up to six cycles' latency.
constexpr int kChains = 12;
constexpr int64_t kSteps = 1 << 16;

template <typename V>
__attribute__((always_inline)) inline void Chains(V (&acc)[kChains]) {
  const V scale = V{} + 0.999999f;
  const V offset = V{} + 1e-7f;
  for (int k = 0; k < kChains; ++k) acc[k] = V{} + static_cast<float>(k);
  for (int64_t s = 0; s < kSteps; ++s) {
#pragma GCC unroll 16
    for (int k = 0; k < kChains; ++k) acc[k] = acc[k] * scale + offset;
  }
}

typedef float Vec8 __attribute__((vector_size(32)));
typedef float Vec16 __attribute__((vector_size(64)));

__attribute__((target("avx512f"), noinline)) inline int64_t RunAvx512() {
  Vec16 acc[kChains];
  Chains(acc);
  benchmark::DoNotOptimize(acc[0][0]);
  return kChains * kSteps * 16;
}

__attribute__((target("avx2,fma"), noinline)) inline int64_t RunAvx2() {
  Vec8 acc[kChains];
  Chains(acc);
  benchmark::DoNotOptimize(acc[0][0]);
  return kChains * kSteps * 8;
}

}  // namespace peak_detail

// One burst of the loop: returns the lane multiply-adds it ran (ten or
// twenty million: under a millisecond), or 0 on a processor without fused
// multiply-adds.
inline int64_t FmaPeakBurst() {
#if !defined(VANTREL_NO_AVX512)
  if (__builtin_cpu_supports("avx512f")) return peak_detail::RunAvx512();
#endif
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return peak_detail::RunAvx2();
  return 0;
}

}  // namespace bench
