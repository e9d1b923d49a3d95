// The upward join is a plain loop over real and imaginary parts, which the
// vectoriser turns into packed complex products. The vectoriser leaves the
// mirrored join, whose sources run downwards in pairs of floats, as a loop of
// single values; it is written with vector types instead: four bins a step,
// whose source blocks are reversed pair by pair in registers.

#include "dsp/join_halves.h"

#include <cstdint>
#include <cstring>

#include "dsp/detail/kernel.h"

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

// Four complex values; the baseline build runs each operation as two SSE ones.
typedef float Floats8 __attribute__((vector_size(32)));

DSP_HOT_KERNEL void MirroredLoop(const float* __restrict e, const float* __restrict o, const float* __restrict w,
                                 float* __restrict dst, int len) {
  const Floats8 conjugate = {1, -1, 1, -1, 1, -1, 1, -1};
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    // The four complex values that end at bin -i, last first.
    Floats8 ev, ov, wv;
    std::memcpy(&ev, e - 2 * i - 6, sizeof ev);
    std::memcpy(&ov, o - 2 * i - 6, sizeof ov);
    std::memcpy(&wv, w - 2 * i - 6, sizeof wv);
    ev = __builtin_shufflevector(ev, ev, 6, 7, 4, 5, 2, 3, 0, 1);
    ov = __builtin_shufflevector(ov, ov, 6, 7, 4, 5, 2, 3, 0, 1);
    wv = __builtin_shufflevector(wv, wv, 6, 7, 4, 5, 2, 3, 0, 1);
    const Floats8 wr = __builtin_shufflevector(wv, wv, 0, 0, 2, 2, 4, 4, 6, 6);
    const Floats8 wi = __builtin_shufflevector(wv, wv, 1, 1, 3, 3, 5, 5, 7, 7);
    const Floats8 swapped = __builtin_shufflevector(ov, ov, 1, 0, 3, 2, 5, 4, 7, 6);
    // (wr or - wi oi, wr oi + wi or)
    const Floats8 product = wr * ov - conjugate * (wi * swapped);
    const Floats8 out = conjugate * (ev - product);
    std::memcpy(dst + 2 * i, &out, sizeof out);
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
