#include "dsp/variants/qra/polyphase_kernels.h"

#include <cstring>
#include <numeric>

#include "dsp/detail/cpu.h"

// The vector versions share one body, written with the compiler's vector
// types so that it takes the instruction set of the function it is inlined
// into (8-float vectors in the AVX2 entry, 16-float ones in the AVX-512 one,
// each multiply and add fused). Vectors never cross a call boundary: the
// baseline build has no wide registers to pass them in.

namespace DSP::detail {

namespace {

typedef float InterpVec8 __attribute__((vector_size(32)));
typedef float InterpVec16 __attribute__((vector_size(64)));

// Output vectors in flight per tap vector loaded: each tap vector serves this
// many periods' outputs, and as many independent sums hide the latency of two
// pipelines of fused multiply-adds.
constexpr int kInterpPeriods = 8;

template <typename V>
constexpr int kInterpLanes = static_cast<int>(sizeof(V) / sizeof(float));

template <typename V>
__attribute__((always_inline)) inline void LoadInterp(const float* p, V& v) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V>
__attribute__((always_inline)) inline void StoreInterp(const V& v, float* p) {
  std::memcpy(p, &v, sizeof v);
}

// One output vector at float f (q: its vector index within the period), the
// rows summed in order.
template <typename V>
__attribute__((always_inline)) inline void InterpVector(const float* expanded, const float* table, int rows,
                                                        int period, int twoU, int64_t f, V& acc) {
  acc = V{};
  const int q = static_cast<int>(f % period);
  for (int r = 0; r < rows; ++r) {
    V t, x;
    LoadInterp(table + int64_t{r} * period + q, t);
    LoadInterp(expanded + f + int64_t{r} * twoU, x);
    acc += t * x;
  }
}

template <typename V>
__attribute__((always_inline)) inline void InterpolateOf(const float* expanded, int n, const float* table,
                                                         int rows, int upFactor, Cplx32f* out) {
  constexpr int kW = kInterpLanes<V>;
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
        LoadInterp(table + int64_t{r} * period + q, t);
        const float* er = e + int64_t{r} * twoU;
#pragma GCC unroll 8
        for (int j = 0; j < kInterpPeriods; ++j) {
          V x;
          LoadInterp(er + int64_t{j} * period, x);
          acc[j] += t * x;
        }
      }
#pragma GCC unroll 8
      for (int j = 0; j < kInterpPeriods; ++j) {
        StoreInterp(acc[j], dst + f + q + int64_t{j} * period);
      }
    }
  }
  for (; f + kW <= outFloats; f += kW) {
    V acc;
    InterpVector(expanded, table, rows, period, twoU, f, acc);
    StoreInterp(acc, dst + f);
  }
  if (f < outFloats) {
    // The lanes past the last output read the slack and are dropped.
    V acc;
    InterpVector(expanded, table, rows, period, twoU, f, acc);
    float lanes[kW];
    StoreInterp(acc, lanes);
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
  InterpolateOf<InterpVec8>(expanded, n, table, rows, upFactor, out);
}

__attribute__((target("avx512f"))) void InterpolateExpandedAvx512(const float* expanded, int n,
                                                                   const float* table, int rows, int upFactor,
                                                                   Cplx32f* out) {
  InterpolateOf<InterpVec16>(expanded, n, table, rows, upFactor, out);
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
