#include "dsp/variants/qra/polyphase_kernels.h"

#include <cstring>
#include <numeric>

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"

// The vector versions share one body (detail/simd_lanes.h), with each
// multiply and add fused.

namespace DSP::detail {

namespace {

// Output vectors in flight per tap vector loaded: each tap vector serves this
// many periods' outputs, and as many independent sums hide the latency of two
// pipelines of fused multiply-adds.
constexpr int kInterpPeriods = 8;

// One output vector at float f (q: its vector index within the period), the
// rows summed in order.
template <typename V>
__attribute__((always_inline)) inline void InterpVector(const float* expanded, const float* table, int rows,
                                                        int period, int twoU, int64_t f, V& acc) {
  acc = V{};
  const int q = static_cast<int>(f % period);
  for (int r = 0; r < rows; ++r) {
    V t, x;
    LoadLanes(table + int64_t{r} * period + q, t);
    LoadLanes(expanded + f + int64_t{r} * twoU, x);
    acc += t * x;
  }
}

template <typename V>
__attribute__((always_inline)) inline void InterpolateOf(const float* expanded, int n, const float* table,
                                                         int rows, int upFactor, Cplx32f* out) {
  constexpr int kW = kLaneCount<V>;
  const int twoU = 2 * upFactor;
  const int period = TapPeriod(upFactor);
  const int64_t outFloats = int64_t{n} * twoU;
  float* const dst = reinterpret_cast<float*>(out);
  int64_t f = 0;
  // Whole groups: for each vector position q of the period, the outputs at
  // q in kInterpPeriods consecutive periods share every tap vector.
  const int64_t group = int64_t{kInterpPeriods} * period;
  for (; f + group <= outFloats; f += group) {
    for (int q = 0; q < period; q += kW) {
      V acc[kInterpPeriods] = {};
      const float* e = expanded + f + q;
      for (int r = 0; r < rows; ++r) {
        V t;
        LoadLanes(table + int64_t{r} * period + q, t);
        const float* er = e + int64_t{r} * twoU;
#pragma GCC unroll 8
        for (int j = 0; j < kInterpPeriods; ++j) {
          V x;
          LoadLanes(er + int64_t{j} * period, x);
          acc[j] += t * x;
        }
      }
#pragma GCC unroll 8
      for (int j = 0; j < kInterpPeriods; ++j) {
        StoreLanes(acc[j], dst + f + q + int64_t{j} * period);
      }
    }
  }
  for (; f + kW <= outFloats; f += kW) {
    V acc;
    InterpVector(expanded, table, rows, period, twoU, f, acc);
    StoreLanes(acc, dst + f);
  }
  if (f < outFloats) {
    // The lanes past the last output read the slack and are dropped.
    V acc;
    InterpVector(expanded, table, rows, period, twoU, f, acc);
    float lanes[kW];
    StoreLanes(acc, lanes);
    std::memcpy(dst + f, lanes, sizeof(float) * static_cast<size_t>(outFloats - f));
  }
}

}  // namespace

int TapPeriod(int upFactor) { return std::lcm(16, 2 * upFactor); }

void PackTapRow(const float* phaseTaps, int upFactor, float* row) {
  const int period = TapPeriod(upFactor);
  for (int q = 0; q < period; ++q) {
    row[q] = phaseTaps[(q % (2 * upFactor)) / 2];
  }
}

// Each sample moves as the 8 bytes of its two parts, copied U times.
template <int kUp>
__attribute__((always_inline)) inline void ExpandSamples(const Cplx32f* w, int n, int upFactor, float* expanded) {
  const int up = kUp > 0 ? kUp : upFactor;
  for (int s = 0; s < n; ++s) {
    uint64_t bits;
    std::memcpy(&bits, &w[s], sizeof bits);
    unsigned char* to = reinterpret_cast<unsigned char*>(expanded + int64_t{s} * 2 * up);
    for (int p = 0; p < up; ++p) {
      std::memcpy(to + p * sizeof bits, &bits, sizeof bits);
    }
  }
}

void ExpandWindow(const Cplx32f* w, int n, int upFactor, float* expanded) {
  // The stage factors of the resampling plans get loops of fixed length.
  switch (upFactor) {
    case 2: return ExpandSamples<2>(w, n, upFactor, expanded);
    case 3: return ExpandSamples<3>(w, n, upFactor, expanded);
    case 4: return ExpandSamples<4>(w, n, upFactor, expanded);
    case 6: return ExpandSamples<6>(w, n, upFactor, expanded);
    case 8: return ExpandSamples<8>(w, n, upFactor, expanded);
    default: return ExpandSamples<0>(w, n, upFactor, expanded);
  }
}

void InterpolateExpandedGeneric(const float* expanded, int n, const float* table, int rows, int upFactor,
                                Cplx32f* out) {
  const int twoU = 2 * upFactor;
  const int period = TapPeriod(upFactor);
  const int64_t outFloats = int64_t{n} * twoU;
  float* const dst = reinterpret_cast<float*>(out);
  for (int64_t f = 0; f < outFloats; ++f) {
    const float* t = table + f % period;
    const float* x = expanded + f;
    float acc = 0.0f;
    for (int r = 0; r < rows; ++r) {
      acc += t[int64_t{r} * period] * x[int64_t{r} * twoU];
    }
    dst[f] = acc;
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void InterpolateExpandedAvx2(const float* expanded, int n, const float* table,
                                                                  int rows, int upFactor, Cplx32f* out) {
  InterpolateOf<Lanes8f>(expanded, n, table, rows, upFactor, out);
}

__attribute__((target("avx512f"))) void InterpolateExpandedAvx512(const float* expanded, int n,
                                                                   const float* table, int rows, int upFactor,
                                                                   Cplx32f* out) {
  InterpolateOf<Lanes16f>(expanded, n, table, rows, upFactor, out);
}
#endif

void InterpolateExpanded(const float* expanded, int n, const float* table, int rows, int upFactor, Cplx32f* out) {
#if defined(__x86_64__)
  if (HasAvx512()) return InterpolateExpandedAvx512(expanded, n, table, rows, upFactor, out);
  if (HasAvx2Fma()) return InterpolateExpandedAvx2(expanded, n, table, rows, upFactor, out);
#endif
  InterpolateExpandedGeneric(expanded, n, table, rows, upFactor, out);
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
