/*
 * Converts every second 16-bit sample to float and applies the window in the same pass, once the
 * length and pointers have passed one guard.
 */
#include "dsp/convert_windowed_stride2.h"

#include "dsp/detail/convert_from_int16.h"
#include "dsp/detail/kernel.h"

namespace DSP {
namespace {

using detail::kFromFullScale;

DSP_HOT_KERNEL void Stride2Loop(const int16_t* __restrict src, const float* __restrict window,
                                float* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    // The index is widened before doubling because 2 * i would overflow an int from i = 2^30.
    dst[i] = static_cast<float>(src[2 * static_cast<int64_t>(i)]) * kFromFullScale * window[i];
  }
}

}  // namespace

void ConvertWindowedStride2_16s32f(const int16_t* src, const float* window, float* dst, int len) {
  if (detail::Usable(len, src, window, dst)) {
    Stride2Loop(src, window, dst, len);
  }
}

}  // namespace DSP
