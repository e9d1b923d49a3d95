#include "dsp/variants/qra/polyphase_kernels.h"

#include <algorithm>
#include <cstring>

#include "dsp/detail/kernel.h"

namespace DSP::detail {

namespace {

// One AVX register, or two SSE registers in the baseline build.
typedef float Float8 __attribute__((vector_size(32)));
typedef uint64_t U64x4 __attribute__((vector_size(32)));

constexpr int kFloatsPerVector = 8;

// (re, im) of one sample in every pair of lanes. Moved as integer bits, so
// that no value is ever interpreted on the way. (Vectors never cross a call
// boundary: the baseline build has no 32-byte registers to pass them in.)
__attribute__((always_inline)) inline void BroadcastSample(const Cplx32f* x, Float8& lanes) {
  uint64_t bits;
  std::memcpy(&bits, x, sizeof bits);
  const U64x4 copies = {bits, bits, bits, bits};
  lanes = __builtin_bit_cast(Float8, copies);
}

// Computes the vectors [col, col + kCols) of every output row, kLanes inputs
// at a time: independent accumulators hide the add latency, and each tap
// vector loaded serves every lane. Each output's sum runs over the rows in
// the same order whatever the block boundaries, so results do not depend on
// how a stream is cut.
template <int kCols, int kLanes>
__attribute__((always_inline)) inline void Tile(const Cplx32f* w, int n, const float* rows,
                                                int taps, int rowFloats, int col, int outFloats,
                                                Cplx32f* out) {
  const int first = col * kFloatsPerVector;
  const int stored = std::min(kCols * kFloatsPerVector, outFloats - first);
  auto store = [&](const Float8 (&acc)[kCols], int64_t input) {
    float values[kCols * kFloatsPerVector];
    std::memcpy(values, acc, sizeof values);
    float* dst = reinterpret_cast<float*>(out) + input * outFloats + first;
    std::memcpy(dst, values, sizeof(float) * static_cast<size_t>(stored));
  };
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Float8 acc[kLanes][kCols] = {};
    for (int r = 0; r < taps; ++r) {
      Float8 t[kCols];
      std::memcpy(t, rows + static_cast<int64_t>(r) * rowFloats + first, sizeof t);
      for (int l = 0; l < kLanes; ++l) {
        Float8 x;
        BroadcastSample(w + i + l + r, x);
        for (int c = 0; c < kCols; ++c) {
          acc[l][c] += x * t[c];
        }
      }
    }
    for (int l = 0; l < kLanes; ++l) {
      store(acc[l], i + l);
    }
  }
  for (; i < n; ++i) {
    Float8 acc[kCols] = {};
    for (int r = 0; r < taps; ++r) {
      Float8 t[kCols];
      std::memcpy(t, rows + static_cast<int64_t>(r) * rowFloats + first, sizeof t);
      Float8 x;
      BroadcastSample(w + i + r, x);
      for (int c = 0; c < kCols; ++c) {
        acc[c] += x * t[c];
      }
    }
    store(acc, i);
  }
}

}  // namespace

int PaddedPhases(int upFactor) {
  if (upFactor <= 4) return 4;
  if (upFactor <= 8) return 8;
  return (upFactor + 15) / 16 * 16;
}

DSP_HOT_KERNEL
void InterpolateRealTaps_32fc(const Cplx32f* w, int n, const float* rows, int taps, int upFactor,
                              Cplx32f* out) {
  const int rowFloats = 2 * PaddedPhases(upFactor);
  const int vectors = rowFloats / kFloatsPerVector;
  const int outFloats = 2 * upFactor;
  if (vectors == 1) {
    Tile<1, 4>(w, n, rows, taps, rowFloats, 0, outFloats, out);
  } else if (vectors == 2) {
    Tile<2, 2>(w, n, rows, taps, rowFloats, 0, outFloats, out);
  } else {
    for (int col = 0; col < vectors; col += 4) {
      Tile<4, 1>(w, n, rows, taps, rowFloats, col, outFloats, out);
    }
  }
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
