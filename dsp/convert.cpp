/*
 * Converts sample arrays between integer and floating-point formats, scaling where the format
 * calls for it. Complex arrays are viewed as interleaved scalars, so the real and complex forms
 * share the same kernels, with the length turned into a scalar count. The public functions test
 * the length, and those that call Usable the pointers too, before a kernel runs, as the kernels
 * defined here check nothing.
 */
#include "dsp/convert.h"

#include <cmath>

#include "dsp/detail/convert_from_int16.h"
#include "dsp/detail/convert_to_int16.h"
#include "dsp/detail/kernel.h"
#include "platform/assert/always_assert.h"

namespace DSP {
namespace {

using detail::Int16ToFloat;
using detail::ScalarCount;
using detail::ScaleToInt16;
using detail::Usable;

constexpr float kToFullScale = 32768.0f;

DSP_HOT_KERNEL void ScaleToInt32(const float* __restrict src, int32_t* __restrict dst,
                                 int64_t count, double scale) {
  for (int64_t i = 0; i < count; ++i) {
    // The cast truncates toward zero: 3.5 with scale 0.5 is 1.75 and stores 1. The scaled value
    // must fit in 32 bits, as nothing here saturates.
    dst[i] = static_cast<int32_t>(static_cast<double>(src[i]) * scale);
  }
}

// The conversion to Out comes before the multiplication, so the scaling is done in the
// destination's type. __restrict means that src and dst must not overlap.
template <typename In, typename Out>
void Widen(const In* __restrict src, Out* __restrict dst, int64_t count, Out scale) {
  for (int64_t i = 0; i < count; ++i) {
    dst[i] = static_cast<Out>(src[i]) * scale;
  }
}

// These views rely on a complex sample being exactly re followed by im, without padding.
const float* Scalars(const Cplx32f* p) { return reinterpret_cast<const float*>(p); }
const int16_t* Scalars(const Cplx16s* p) { return reinterpret_cast<const int16_t*>(p); }
int16_t* Scalars(Cplx16s* p) { return reinterpret_cast<int16_t*>(p); }
float* Scalars(Cplx32f* p) { return reinterpret_cast<float*>(p); }

DSP_STORE_BOUND_KERNEL void OffsetTimesFactor(const int16_t* __restrict src, const float* __restrict factor,
                                              float* __restrict dst, int64_t count, int32_t offset) {
  for (int64_t i = 0; i < count; ++i) {
    // The subtraction runs in 32 bits because -32768 - 100 would not fit in 16. Nothing else is
    // scaled, so any normalization to full scale must already be in factor.
    dst[i] = static_cast<float>(static_cast<int32_t>(src[i]) - offset) * factor[i];
  }
}

}  // namespace

void Convert_32f16s(const float* src, int16_t* dst, int len) {
  if (Usable(len, src, dst)) {
    ScaleToInt16(src, dst, len, kToFullScale);
  }
}

void Convert_32fc16sc(const Cplx32f* src, Cplx16s* dst, int len) {
  if (Usable(len, src, dst)) {
    ScaleToInt16(Scalars(src), Scalars(dst), ScalarCount(len), kToFullScale);
  }
}

void Convert_32f16s_Sfs(const float* src, int16_t* dst, int len, int scaleFactor) {
  if (Usable(len, src, dst)) {
    // A positive scaleFactor divides by a power of two: 2 gives 0.25. A value of -15 gives the
    // 32768 that Convert_32f16s uses.
    ScaleToInt16(src, dst, len, std::ldexp(1.0f, -scaleFactor));
  }
}

void Convert_32f32s_Sfs(const float* src, int32_t* dst, int len, int scaleFactor) {
  if (Usable(len, src, dst)) {
    ScaleToInt32(src, dst, len, std::ldexp(1.0, -scaleFactor));
  }
}

void Convert_16sc32fc_Sfs(const Cplx16s* src, Cplx32f* dst, int len, int /*scaleFactor*/) {
  Convert_16sc32fc(src, dst, len);
}

void Convert_16sc32fc(const Cplx16s* src, Cplx32f* dst, int len) {
  if (len > 0) {
    Int16ToFloat(Scalars(src), Scalars(dst), ScalarCount(len), 0);
  }
}

void Convert_16s32f_Sfs(const int16_t* src, float* dst, int len, int scaleFactor) {
  // Checked before the length, so even an empty call must pass 15.
  ALWAYS_ASSERT("dsp_arm", scaleFactor == 15);
  Convert_16s32f(src, dst, len);
}

void Convert_16s32f(const int16_t* src, float* dst, int len) {
  if (len > 0) {
    Int16ToFloat(src, dst, len, 0);
  }
}

void Convert_16s64f(const int16_t* src, double* dst, int len) {
  if (len > 0) {
    // Maps -32768 to -1.0 and 16384 to 0.5, exactly, since the scale is a power of two.
    Widen(src, dst, len, 1.0 / 32768.0);
  }
}

void Convert_32s32f(const int32_t* src, float* dst, int len) {
  if (len > 0) {
    // Integers beyond 2^24 may be rounded: 16777217 becomes 16777216.
    Widen(src, dst, len, 1.0f);
  }
}

void Convert_64f32f(const double* src, float* dst, int len) {
  if (Usable(len, src, dst)) {
    for (int i = 0; i < len; ++i) {
      dst[i] = static_cast<float>(src[i]);
    }
  }
}

void Convert_DCOffset_16sc32fc(const Cplx16s* src, Cplx32f* dst, int offset, int len) {
  if (len > 0) {
    // One offset serves both re and im; Convert_16sc32fc is the same call with offset 0.
    Int16ToFloat(Scalars(src), Scalars(dst), ScalarCount(len), offset);
  }
}

void ConvertScaled_DCOffset_16sc32fc(const Cplx16s* src, const Cplx32f* factor, Cplx32f* dst, int offset,
                                     int len) {
  if (len > 0) {
    // factor is applied part by part, not as a complex product: {100, -50} with offset 10 and
    // factor {0.5, 2} gives {45, -120}.
    OffsetTimesFactor(Scalars(src), Scalars(factor), Scalars(dst), ScalarCount(len), offset);
  }
}

}  // namespace DSP
