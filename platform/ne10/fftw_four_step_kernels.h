#pragma once

// The per-point passes of the four-step transform (fftw_four_step_transform.h)
// between FFTW's smaller transforms: reading a tile row of the input (with a
// window), the twiddle factors, the power of each point of a finished row,
// and writing a group of rows of powers out as columns. A plain version of each, and an AVX2 version that
// the transform takes when the processor has it; the tests hold the AVX2
// versions to the plain ones. All take valid pointers and counts >= 0.

#include <cstddef>
#include <cstdint>

namespace platform::fftw::four_step {

struct Complex {
  float re;
  float im;
};

// Rows a power write-out takes at once: 16 floats, one cache line of the
// output per point of the rows.
constexpr int kPowerRows = 16;

struct Kernels {
  // to[j] = from[j] weighted part by part (re by weights[2j], im by
  // weights[2j + 1]) for j < count, zero for count <= j < columns.
  void (*gatherWeighted)(Complex* to, const Complex* from, const float* weights, int count, int columns);
  // As gatherWeighted from interleaved 16-bit pairs, offset taken off each
  // part first: to[j] = ((from[2j] - offset) weights[2j],
  // (from[2j + 1] - offset) weights[2j + 1]). Exact up to the one rounding
  // of each product.
  void (*gatherWeightedCounts)(Complex* to, const int16_t* from, int32_t offset, const float* weights, int count,
                               int columns);
  // to[j] = from[j] x (fine[j] x step) for j < count.
  void (*twiddle)(Complex* to, const Complex* from, const Complex* fine, Complex step, int count);
  // to[j] = |from[j]|² for j < count.
  void (*power)(float* to, const Complex* from, int count);
  // out[i outStride + r] = rows[r rowPitch + i] for r < kPowerRows and
  // i < count: kPowerRows rows written out as columns.
  void (*columnsOut)(float* out, ptrdiff_t outStride, const float* rows, ptrdiff_t rowPitch, int count);
  // Makes the stores of the kernels above visible in order, as ordinary
  // stores are, before the arrays change hands: the AVX2 versions write
  // aligned arrays with streaming stores, which bypass the caches (a matrix
  // or spectrum larger than the caches would only evict them, and its lines
  // need not be read before they are written) and are ordered by nothing else.
  void (*endStores)();
};

const Kernels& GenericKernels();
// The AVX2 versions; null where the build or the processor has none.
const Kernels* Avx2Kernels();
// The fastest versions this processor runs.
const Kernels& BestKernels();

}  // namespace platform::fftw::four_step
