/*
 * Conjugation has its own loop here, while power, magnitude and phase go to the DSP kernels.
 * Either way Checked tests the arguments first, so the loops need no test for null or an empty
 * array.
 */
#include "dsp/complex.h"

#include "dsp/detail/kernel.h"
#include "platform_on_dsp/ipp/argument_check.h"
#include "platform_on_dsp/ipp/ipp_complex.h"

using platform::ipp::Checked;

namespace {

DSP_HOT_KERNEL void Conjugate(const Ipp64fc* src, Ipp64fc* dst, int len) {
  for (int i = 0; i < len; ++i) {
    // Both parts are read into a temporary before the store, which keeps the result right when dst
    // is src.
    dst[i] = {src[i].re, -src[i].im};
  }
}

}  // namespace

IppStatus ippsConj_64fc(const Ipp64fc* src, Ipp64fc* dst, int len) {
  return Checked(
      len, [&] { Conjugate(src, dst, len); }, src, dst);
}

IppStatus ippsPowerSpectr_32fc(const Ipp32fc* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::PowerSpectrum_32fc(src, dst, len); }, src, dst);
}

IppStatus ippsPowerSpectr_64fc(const Ipp64fc* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::PowerSpectrum_64fc(src, dst, len); }, src, dst);
}

// For 3 + 4i this gives 5, where ippsPowerSpectr_32fc gives 25.
IppStatus ippsMagnitude_32fc(const Ipp32fc* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Magnitude_32fc(src, dst, len); }, src, dst);
}

IppStatus ippsMagnitude_64fc(const Ipp64fc* src, Ipp64f* dst, int len) {
  return Checked(
      len, [&] { DSP::Magnitude_64fc(src, dst, len); }, src, dst);
}

IppStatus ippsPhase_32fc(const Ipp32fc* src, Ipp32f* dst, int len) {
  return Checked(
      len, [&] { DSP::Phase_32fc(src, dst, len); }, src, dst);
}
