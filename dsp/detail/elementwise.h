#pragma once

// Element-wise loops behind the arithmetic, comparison and elementary-function
// primitives. Each applies the family's guard, then one operation per element;
// the operation is inlined, so every instantiation is a plain loop that the
// compiler vectorises.

#include "dsp/detail/kernel.h"

namespace DSP::detail {

// dst[i] = op(src[i]); dst may be src.
template <typename In, typename Out, typename Op>
void Unary(const In* src, Out* dst, int len, Op op) {
  if (!Usable(len, src, dst)) {
    return;
  }
  for (int i = 0; i < len; ++i) {
    dst[i] = op(src[i]);
  }
}

// dst[i] = op(a[i], b[i]); dst may be a or b.
template <typename T, typename Op>
void Binary(const T* a, const T* b, T* dst, int len, Op op) {
  if (!Usable(len, a, b, dst)) {
    return;
  }
  for (int i = 0; i < len; ++i) {
    dst[i] = op(a[i], b[i]);
  }
}

}  // namespace DSP::detail
