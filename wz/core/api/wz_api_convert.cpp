// The sample conversions between the unit's 16-bit samples and float.

#include <algorithm>
#include <cmath>

#include "dsp/convert.h"
#include "wz/core/wz_api.h"

namespace {

// The scale factor of the full-scale fraction x / 32768, the one conversion
// from 16 bits the signal-processing library has.
constexpr int32_t kFullScaleShift = -15;

// 2^shift stays a finite float up to here; the library scales in float, so a
// larger shift would turn 0 into 0 x inf, NaN.
constexpr int32_t kLargestFloatShift = 127;

// Beyond these a float result is zero or infinite for every nonzero input
// (float holds 2^-149 .. 2^128), while 2^shift is still a double.
constexpr int32_t kWidestWideningShift = 200;

}  // namespace

extern "C" {

wzStatus wzConvert_32f16s(const float* src, int16_t* dst, int32_t shift, int32_t len) {
  if (src == nullptr || dst == nullptr) return wzNullPtrErr;
  if (len < 0 || shift > kLargestFloatShift) return wzInvalidParameterErr;
  // Far below the smallest float the scale is zero either way; the clamp
  // keeps -shift in range.
  const int32_t scaleFactor = -std::max(shift, -kWidestWideningShift);
  DSP::Convert_32f16s_Sfs(src, dst, len, scaleFactor);
  return wzNoError;
}

wzStatus wzConvert_16s32f(const int16_t* src, float* dst, int32_t shift, int32_t len) {
  if (src == nullptr || dst == nullptr) return wzNullPtrErr;
  if (len < 0) return wzInvalidParameterErr;
  if (shift == kFullScaleShift) {
    DSP::Convert_16s32f_Sfs(src, dst, len, -shift);
    return wzNoError;
  }
  // Any other power of two: the product is exact in double, so the one
  // rounding is the narrowing to float.
  const double scale = std::ldexp(1.0, std::clamp(shift, -kWidestWideningShift, kWidestWideningShift));
  for (int32_t i = 0; i < len; ++i) dst[i] = static_cast<float>(src[i] * scale);
  return wzNoError;
}

}  // extern "C"
