// The upward join is a plain loop over real and imaginary parts, which the
// vectoriser turns into packed complex products. The vectoriser leaves the
// mirrored join, whose sources run downwards in pairs of floats, as a loop of
// single values; it is written with vector types instead: four bins a step,
// whose source blocks are reversed pair by pair in registers.

#include "dsp/join_halves.h"

#include <cstdint>

#include "dsp/detail/kernel.h"
#include "dsp/detail/simd_lanes.h"

namespace DSP {
namespace {

DSP_HOT_KERNEL void JoinLoop(const float* __restrict e, const float* __restrict o, const float* __restrict w,
                             float* __restrict dst, int len) {
  for (int64_t i = 0; i < len; ++i) {
    const float wr = w[2 * i], wi = w[2 * i + 1];
    const float orr = o[2 * i], oi = o[2 * i + 1];
    dst[2 * i] = e[2 * i] + (wr * orr - wi * oi);
    dst[2 * i + 1] = e[2 * i + 1] + (wr * oi + wi * orr);
  }
}

// Vectors of four complex values (detail/simd_lanes.h).
using detail::Lanes8f;

DSP_HOT_KERNEL void MirroredLoop(const float* __restrict e, const float* __restrict o, const float* __restrict w,
                                 float* __restrict dst, int len) {
  const Lanes8f conjugate = {1, -1, 1, -1, 1, -1, 1, -1};
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    // The four complex values that end at bin -i, last first.
    Lanes8f ev, ov, wv;
    detail::LoadLanes(e - 2 * i - 6, ev);
    detail::LoadLanes(o - 2 * i - 6, ov);
    detail::LoadLanes(w - 2 * i - 6, wv);
    ev = __builtin_shufflevector(ev, ev, 6, 7, 4, 5, 2, 3, 0, 1);
    ov = __builtin_shufflevector(ov, ov, 6, 7, 4, 5, 2, 3, 0, 1);
    wv = __builtin_shufflevector(wv, wv, 6, 7, 4, 5, 2, 3, 0, 1);
    const Lanes8f wr = __builtin_shufflevector(wv, wv, 0, 0, 2, 2, 4, 4, 6, 6);
    const Lanes8f wi = __builtin_shufflevector(wv, wv, 1, 1, 3, 3, 5, 5, 7, 7);
    const Lanes8f swapped = __builtin_shufflevector(ov, ov, 1, 0, 3, 2, 5, 4, 7, 6);
    // (wr or - wi oi, wr oi + wi or)
    const Lanes8f product = wr * ov - conjugate * (wi * swapped);
    const Lanes8f out = conjugate * (ev - product);
    detail::StoreLanes(out, dst + 2 * i);
  }
  for (; i < len; ++i) {
    const float wr = w[-2 * i], wi = w[-2 * i + 1];
    const float orr = o[-2 * i], oi = o[-2 * i + 1];
    dst[2 * i] = e[-2 * i] - (wr * orr - wi * oi);
    dst[2 * i + 1] = (wr * oi + wi * orr) - e[-2 * i + 1];
  }
}

const float* Floats(const Cplx32f* p) { return reinterpret_cast<const float*>(p); }

}  // namespace

void JoinHalves_32fc(const Cplx32f* e, const Cplx32f* o, const Cplx32f* w, Cplx32f* dst, int len) {
  if (detail::Usable(len, e, o, w, dst)) {
    JoinLoop(Floats(e), Floats(o), Floats(w), reinterpret_cast<float*>(dst), len);
  }
}

void JoinHalvesMirrored_32fc(const Cplx32f* e, const Cplx32f* o, const Cplx32f* w, Cplx32f* dst, int len) {
  if (detail::Usable(len, e, o, w, dst)) {
    MirroredLoop(Floats(e), Floats(o), Floats(w), reinterpret_cast<float*>(dst), len);
  }
}

}  // namespace DSP
