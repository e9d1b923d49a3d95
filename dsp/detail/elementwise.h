#pragma once

// Element-wise loops behind the arithmetic, comparison and elementary-function
// primitives. Each applies the family's guard, then one operation per element;
// the operation is inlined, so every instantiation is a plain loop that the
// compiler vectorises, with an AVX2 clone beside the baseline one where the
// compiler can clone templates (these operations round alike in both, so the
// clone changes no result).

#include "dsp/detail/kernel.h"

namespace DSP::detail {

template <typename In, typename Out, typename Op>
DSP_HOT_KERNEL void UnaryLoop(const In* src, Out* dst, int len, Op op) {
  for (int i = 0; i < len; ++i) {
    dst[i] = op(src[i]);
  }
}

template <typename T, typename Op>
DSP_HOT_KERNEL void BinaryLoop(const T* a, const T* b, T* dst, int len, Op op) {
  for (int i = 0; i < len; ++i) {
    dst[i] = op(a[i], b[i]);
  }
}

// BinaryLoop with an AVX-512 build as well, for the one-operation passes over
// short rows (sums and extremes of spectra) that run at a load and a store
// per element, where 512-bit vectors halve the time.
template <typename T, typename Op>
DSP_STORE_BOUND_KERNEL void WideBinaryLoop(const T* a, const T* b, T* dst, int len, Op op) {
  for (int i = 0; i < len; ++i) {
    dst[i] = op(a[i], b[i]);
  }
}

// dst[i] = op(src[i]); dst may be src.
template <typename In, typename Out, typename Op>
void Unary(const In* src, Out* dst, int len, Op op) {
  if (Usable(len, src, dst)) {
    UnaryLoop(src, dst, len, op);
  }
}

// dst[i] = op(a[i], b[i]); dst may be a or b.
template <typename T, typename Op>
void Binary(const T* a, const T* b, T* dst, int len, Op op) {
  if (Usable(len, a, b, dst)) {
    BinaryLoop(a, b, dst, len, op);
  }
}

// Binary through WideBinaryLoop.
template <typename T, typename Op>
void WideBinary(const T* a, const T* b, T* dst, int len, Op op) {
  if (Usable(len, a, b, dst)) {
    WideBinaryLoop(a, b, dst, len, op);
  }
}

}  // namespace DSP::detail
