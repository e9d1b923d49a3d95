// Samples converted and windowed in one pass: a spectrum's frame reads each
// sample once instead of converting to a buffer and multiplying it again.

#include <bit>
#include <cstring>

#include "dsp/convert.h"
#include "dsp/detail/convert_from_int16.h"
#include "dsp/detail/kernel.h"

namespace DSP {
namespace {

using detail::kFromFullScale;

DSP_HOT_KERNEL void WindowedLoop(const int16_t* __restrict src, const float* __restrict window,
                                 float* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = static_cast<float>(src[i]) * kFromFullScale * window[i];
  }
}

// Eight samples a step, each read as one 32-bit word (the real part in its
// low half): the parts are split apart with shifts rather than shuffles, so
// that each window value multiplies its sample's two parts as it was loaded,
// and the two products are put back in pairs at the end. Written in the
// compiler's vector types: its own loop spread one window value over two
// parts and widened through cross-lane shuffles, and ran at 0.6 of this.
using Int32x8 = int32_t __attribute__((vector_size(32)));
using Floatx8 = float __attribute__((vector_size(32)));
static_assert(std::endian::native == std::endian::little && sizeof(Cplx16s) == sizeof(int32_t));

DSP_HOT_KERNEL void ComplexWindowedLoop(const Cplx16s* __restrict src, const float* __restrict window,
                                        Cplx32f* __restrict dst, int32_t offset, int len) {
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    Int32x8 samples;
    Floatx8 weights;
    std::memcpy(&samples, src + i, sizeof samples);
    std::memcpy(&weights, window + i, sizeof weights);
    const Floatx8 re = __builtin_convertvector(((samples << 16) >> 16) - offset, Floatx8) * weights;
    const Floatx8 im = __builtin_convertvector((samples >> 16) - offset, Floatx8) * weights;
    const Floatx8 low = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
    const Floatx8 high = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(dst + i, &low, sizeof low);
    std::memcpy(dst + i + 4, &high, sizeof high);
  }
  for (; i < len; ++i) {
    dst[i] = {static_cast<float>(src[i].re - offset) * window[i], static_cast<float>(src[i].im - offset) * window[i]};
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
    ComplexWindowedLoop(src, window, dst, offset, len);
  }
}

}  // namespace DSP
