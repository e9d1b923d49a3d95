/*
 * Copies, clears and narrowing go to the DSP kernels, while the two widening conversions to double
 * run in local loops. Each call passes through Checked, so the loops see non-null arrays and a len
 * of at least 1.
 */
#include "dsp/copy.h"

#include <cmath>

#include "dsp/convert.h"
#include "dsp/detail/kernel.h"
#include "platform_on_dsp/ipp/argument_check.h"
#include "platform_on_dsp/ipp/ipp_copy.h"

using platform::ipp::Checked;

namespace {

DSP_HOT_KERNEL void ScaledWiden(const Ipp16s* src, Ipp64f* dst, int len, double scale) {
  for (int i = 0; i < len; ++i) {
    dst[i] = src[i] * scale;
  }
}

DSP_HOT_KERNEL void Widen(const Ipp32f* src, Ipp64f* dst, int len) {
  for (int i = 0; i < len; ++i) {
    // Exact: a double holds each finite float value without rounding.
    dst[i] = src[i];
  }
}

}  // namespace

IppStatus ippsCopy_32f(const Ipp32f* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Copy_32f(src, dst, len); }, src, dst);
}

IppStatus ippsCopy_64f(const Ipp64f* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Copy_64f(src, dst, len); }, src, dst);
}

IppStatus ippsCopy_64fc(const Ipp64fc* src, Ipp64fc* dst, int len) {
  return Checked(
      len, [&] { DSP::Copy_64fc(src, dst, len); }, src, dst);
}

// The call to use when src and dst overlap, as when shifting samples within one buffer.
IppStatus ippsMove_32f(const Ipp32f* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Move_32f(src, dst, len); }, src, dst);
}

IppStatus ippsZero_64f(Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Zero_64f(dst, len); }, dst);
}

IppStatus ippsZero_64fc(Ipp64fc* dst, int len) {
  return Checked(
      len, [&] { DSP::Zero_64fc(dst, len); }, dst);
}

IppStatus ippsConvert_16s64f_Sfs(const Ipp16s* src, Ipp64f* dst, int len, int scaleFactor) {
  // The factor is worked out once per call, not per sample. Scale factor 15 gives 2^-15, so sample
  // 16384 becomes 0.5 and -32768 becomes -1; a negative scaleFactor multiplies up instead.
  return Checked(
      len, [&] { ScaledWiden(src, dst, len, std::ldexp(1.0, -scaleFactor)); }, src, dst);
}

IppStatus ippsConvert_32f64f(const Ipp32f* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { Widen(src, dst, len); }, src, dst);
}

IppStatus ippsConvert_64f32f(const Ipp64f* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Convert_64f32f(src, dst, len); }, src, dst);
}
