/*
 * Out-of-place calls put their kernel call in a lambda that Checked runs only once the pointers
 * are non-null and len is at least 1, so a rejected call leaves dst untouched. In-place calls have
 * no check of their own: they pass srcDst as both a source and the destination to the out-of-place
 * call and return its status. They therefore rely on kernels that accept a destination equal to a
 * source.
 */
#include "dsp/arithmetic.h"

#include "dsp/statistics.h"
#include "platform_on_dsp/ipp/argument_check.h"
#include "platform_on_dsp/ipp/ipp_arithmetic.h"

using platform::ipp::Checked;

// Each call checks its arguments and hands the arithmetic to the signal-
// processing library, whose kernels are vectorised; its operand order for
// subtraction (b - a) is the one these calls have.

IppStatus ippsAdd_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len) {
  // Checked tests just the pointers listed after the lambda, so each array the lambda uses has to
  // be repeated there. Pointers are tested before the length: a null b with len 0 gives
  // ippStsNullPtrErr.
  return Checked(
      len, [&] { DSP::Add_64f(a, b, dst, len); }, a, b, dst);
}

IppStatus ippsAdd_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len) {
  return ippsAdd_64f(src, srcDst, srcDst, len);
}

// With a = {1, 2} and b = {5, 7}, dst becomes {4, 5}.
IppStatus ippsSub_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Sub_64f(a, b, dst, len); }, a, b, dst);
}

IppStatus ippsAddC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::AddC_32f(src, value, dst, len); }, src, dst);
}

// The constant comes first here but second in ippsAddC_32f, so the arguments change places on the
// way.
IppStatus ippsAddC_32f_I(Ipp32f value, Ipp32f* srcDst, int len) {
  return ippsAddC_32f(srcDst, value, srcDst, len);
}

IppStatus ippsAddC_64f(const Ipp64f* src, Ipp64f value, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::AddC_64f(src, value, dst, len); }, src, dst);
}

IppStatus ippsAddC_64f_I(Ipp64f value, Ipp64f* srcDst, int len) {
  return ippsAddC_64f(srcDst, value, srcDst, len);
}

IppStatus ippsMulC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::MulC_32f(src, value, dst, len); }, src, dst);
}

IppStatus ippsMulC_32f_I(Ipp32f value, Ipp32f* srcDst, int len) {
  return ippsMulC_32f(srcDst, value, srcDst, len);
}

IppStatus ippsMulC_64f(const Ipp64f* src, Ipp64f value, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::MulC_64f(src, value, dst, len); }, src, dst);
}

IppStatus ippsMulC_64f_I(Ipp64f value, Ipp64f* srcDst, int len) {
  return ippsMulC_64f(srcDst, value, srcDst, len);
}

// One element as an example: (1 + 2i)(3 + 4i) = -5 + 10i.
IppStatus ippsMul_64fc(const Ipp64fc* a, const Ipp64fc* b, Ipp64fc* dst, int len) {
  return Checked(
      len, [&] { DSP::Mul_64fc(a, b, dst, len); }, a, b, dst);
}

IppStatus ippsMul_64fc_I(const Ipp64fc* src, Ipp64fc* srcDst, int len) {
  return ippsMul_64fc(src, srcDst, srcDst, len);
}

IppStatus ippsMinEvery_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::MinEvery_64f(a, b, dst, len); }, a, b, dst);
}

IppStatus ippsMaxEvery_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::MaxEvery_64f(a, b, dst, len); }, a, b, dst);
}

IppStatus ippsMinEvery_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len) {
  return ippsMinEvery_64f(src, srcDst, srcDst, len);
}

IppStatus ippsMaxEvery_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len) {
  return ippsMaxEvery_64f(src, srcDst, srcDst, len);
}
