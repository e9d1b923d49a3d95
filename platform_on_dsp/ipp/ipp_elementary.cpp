/*
 * Natural logarithm and exponential over arrays, each handed to its DSP kernel once Checked has
 * accepted the arguments.
 */
#include "dsp/elementary.h"

#include "platform_on_dsp/ipp/argument_check.h"
#include "platform_on_dsp/ipp/ipp_elementary.h"

using platform::ipp::Checked;

IppStatus ippsLn_64f(const Ipp64f* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Ln_64f(src, dst, len); }, src, dst);
}

// The same array serves as source and destination, so the kernel must have read an element before
// it overwrites it.
IppStatus ippsLn_64f_I(Ipp64f* srcDst, int len) { return ippsLn_64f(srcDst, srcDst, len); }

IppStatus ippsExp_32f(const Ipp32f* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Exp_32f(src, dst, len); }, src, dst);
}

IppStatus ippsExp_32f_I(Ipp32f* srcDst, int len) { return ippsExp_32f(srcDst, srcDst, len); }

IppStatus ippsExp_64f(const Ipp64f* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Exp_64f(src, dst, len); }, src, dst);
}

IppStatus ippsExp_64f_I(Ipp64f* srcDst, int len) { return ippsExp_64f(srcDst, srcDst, len); }
