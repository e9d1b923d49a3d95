// Samples converted and windowed in one pass: a spectrum's frame reads each
// sample once instead of converting to a buffer and multiplying it again.

#include "dsp/convert.h"
#include "dsp/detail/convert_from_int16.h"
#include "dsp/detail/kernel.h"
#include "dsp/detail/windowed_16sc.h"

namespace DSP {
namespace {

using detail::kFromFullScale;

DSP_HOT_KERNEL void WindowedLoop(const int16_t* __restrict src, const float* __restrict window,
                                 float* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = static_cast<float>(src[i]) * kFromFullScale * window[i];
  }
}

}  // namespace

void ConvertWindowed_16s32f(const int16_t* src, const float* window, float* dst, int len) {
  if (detail::Usable(len, src, window, dst)) {
    WindowedLoop(src, window, dst, len);
  }
}

void ConvertWindowed_DCOffset_16sc32fc(const Cplx16s* src, const float* window, Cplx32f* dst, int offset,
                                       int len) {
  if (detail::Usable(len, src, window, dst)) {
    detail::Windowed16sc(src, window, dst, offset, len);
  }
}

}  // namespace DSP
