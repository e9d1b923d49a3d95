#include "dsp/variants/qra/polyphase_kernels.h"

#include <algorithm>
#include <cstring>

namespace DSP::detail {

namespace {

// As DSP_HOT_KERNEL (dsp/detail/kernel.h), with fused multiply-adds in the
// AVX2 build: one rounding per product and sum, and half the instructions
// of the filters' inner loop.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define QRA_INTERP_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QRA_INTERP_KERNEL
#endif

// One AVX register, or two SSE registers in the baseline build. The second
// type loads and stores at any float alignment: rows, windows and outputs
// are addressed sample by sample.
typedef float Float8 __attribute__((vector_size(32)));
typedef float UnalignedFloat8 __attribute__((vector_size(32), aligned(4), may_alias));
typedef uint64_t U64x4 __attribute__((vector_size(32)));

constexpr int kFloatsPerVector = 8;

__attribute__((always_inline)) inline void Load(const float* p, Float8& v) {
  v = *reinterpret_cast<const UnalignedFloat8*>(p);
}

// (re, im) of one sample in every pair of lanes. Moved as integer bits, so
// that no value is ever interpreted on the way. (Vectors never cross a call
// boundary: the baseline build has no 32-byte registers to pass them in.)
__attribute__((always_inline)) inline void BroadcastSample(const Cplx32f* x, Float8& lanes) {
  uint64_t bits;
  std::memcpy(&bits, x, sizeof bits);
  const U64x4 copies = {bits, bits, bits, bits};
  lanes = __builtin_bit_cast(Float8, copies);
}

// Writes the first `stored` floats of the tile's accumulators.
template <int kCols>
__attribute__((always_inline)) inline void Store(const Float8 (&acc)[kCols], int stored, float* dst) {
  if (stored == kCols * kFloatsPerVector) {
    for (int c = 0; c < kCols; ++c) {
      *reinterpret_cast<UnalignedFloat8*>(dst + c * kFloatsPerVector) = acc[c];
    }
  } else {
    float values[kCols * kFloatsPerVector];
    std::memcpy(values, acc, sizeof values);
    std::memcpy(dst, values, sizeof(float) * static_cast<size_t>(stored));
  }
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
  float* const outBase = reinterpret_cast<float*>(out) + first;
  const float* const tapBase = rows + first;
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Float8 acc[kLanes][kCols] = {};
    const float* row = tapBase;
    for (int r = 0; r < taps; ++r, row += rowFloats) {
      Float8 t[kCols];
      for (int c = 0; c < kCols; ++c) {
        Load(row + c * kFloatsPerVector, t[c]);
      }
      for (int l = 0; l < kLanes; ++l) {
        Float8 x;
        BroadcastSample(w + i + l + r, x);
        for (int c = 0; c < kCols; ++c) {
          acc[l][c] += x * t[c];
        }
      }
    }
    for (int l = 0; l < kLanes; ++l) {
      Store(acc[l], stored, outBase + static_cast<int64_t>(i + l) * outFloats);
    }
  }
  for (; i < n; ++i) {
    Float8 acc[1][kCols] = {};
    const float* row = tapBase;
    for (int r = 0; r < taps; ++r, row += rowFloats) {
      Float8 x;
      BroadcastSample(w + i + r, x);
      for (int c = 0; c < kCols; ++c) {
        Float8 t;
        Load(row + c * kFloatsPerVector, t);
        acc[0][c] += x * t;
      }
    }
    Store(acc[0], stored, outBase + static_cast<int64_t>(i) * outFloats);
  }
}

// Factor 2: one vector holds both phases of two consecutive inputs, so no
// lane is spent on padding. Lanes (complex) run [out(i, 0), out(i + 1, 0),
// out(i, 1), out(i + 1, 1)], each row's taps [h0, h0, h1, h1], and the
// window pair [w(i + r), w(i + r + 1)] twice; the store puts each input's
// two outputs side by side.
constexpr int kPairRowFloats = 8;

typedef float UnalignedFloat4 __attribute__((vector_size(16), aligned(4), may_alias));

// One 16-byte load into both halves.
__attribute__((always_inline)) inline void BroadcastPair(const Cplx32f* x, Float8& lanes) {
  const UnalignedFloat4 pair = *reinterpret_cast<const UnalignedFloat4*>(x);
  lanes = __builtin_shufflevector(pair, pair, 0, 1, 2, 3, 0, 1, 2, 3);
}

// Accumulates the pairs (i + 2j, i + 2j + 1) for j < kPairs.
template <int kPairs>
__attribute__((always_inline)) inline void PairSums(const Cplx32f* w, int i, const float* rows, int taps,
                                                    Float8 (&acc)[kPairs]) {
  const float* row = rows;
  for (int r = 0; r < taps; ++r, row += kPairRowFloats) {
    Float8 t;
    Load(row, t);
    for (int j = 0; j < kPairs; ++j) {
      Float8 x;
      BroadcastPair(w + i + 2 * j + r, x);
      acc[j] += x * t;
    }
  }
}

// Both inputs' outputs, or only the first input's when `single`.
__attribute__((always_inline)) inline void StorePair(const Float8& acc, bool single, Cplx32f* dst) {
  const U64x4 lanes = __builtin_bit_cast(U64x4, acc);
  const U64x4 ordered = __builtin_shufflevector(lanes, lanes, 0, 2, 1, 3);
  if (single) {
    std::memcpy(static_cast<void*>(dst), &ordered, 2 * sizeof(Cplx32f));
  } else {
    *reinterpret_cast<UnalignedFloat8*>(reinterpret_cast<float*>(dst)) = __builtin_bit_cast(Float8, ordered);
  }
}

// A last input without a partner is computed as a pair as well, so that its
// outputs have the same bits as when it has one; the partner reads the one
// window sample beyond the last input's, and its outputs are dropped.
template <int kPairs>
__attribute__((always_inline)) inline void PairTile(const Cplx32f* w, int n, const float* rows, int taps,
                                                    Cplx32f* out) {
  int i = 0;
  for (; i + 2 * kPairs <= n; i += 2 * kPairs) {
    Float8 acc[kPairs] = {};
    PairSums<kPairs>(w, i, rows, taps, acc);
    for (int j = 0; j < kPairs; ++j) {
      StorePair(acc[j], false, out + 2 * static_cast<int64_t>(i + 2 * j));
    }
  }
  for (; i < n; i += 2) {
    Float8 acc[1] = {};
    PairSums<1>(w, i, rows, taps, acc);
    StorePair(acc[0], i + 1 == n, out + 2 * static_cast<int64_t>(i));
  }
}

// Phases per row: U rounded up so that a row fills whole vectors (4, 8,
// then multiples of 16); factor 2 has its own layout.
int PaddedPhases(int upFactor) {
  if (upFactor <= 4) return 4;
  if (upFactor <= 8) return 8;
  return (upFactor + 15) / 16 * 16;
}

}  // namespace

int RealRowFloats(int upFactor) { return upFactor == 2 ? kPairRowFloats : 2 * PaddedPhases(upFactor); }

void PackRealRow(const float* phaseTaps, int upFactor, float* row) {
  if (upFactor == 2) {
    for (int k = 0; k < 4; ++k) {
      row[k] = phaseTaps[0];
      row[4 + k] = phaseTaps[1];
    }
    return;
  }
  const int padded = PaddedPhases(upFactor);
  for (int p = 0; p < padded; ++p) {
    row[2 * p] = row[2 * p + 1] = p < upFactor ? phaseTaps[p] : 0.0f;
  }
}

QRA_INTERP_KERNEL
void InterpolateRealTaps_32fc(const Cplx32f* w, int n, const float* rows, int taps, int upFactor,
                              Cplx32f* out) {
  if (upFactor == 2) {
    PairTile<4>(w, n, rows, taps, out);
    return;
  }
  const int rowFloats = RealRowFloats(upFactor);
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
