/*
 * Checks the arguments of the tone and down-sampling calls in IPP's manner, then hands the work to
 * the DSP library, or to a local loop for complex doubles. The first failed check decides the
 * status, and nothing is written on an error.
 */
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/resample.h"
#include "dsp/tone.h"
#include "platform/ipp/ipp_signal.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The null check comes first because the last line reads *phase, which must lie in 0 to factor -
// 1.
IppStatus CheckSampleDown(const void* src, int srcLen, const void* dst, const int* dstLen,
                          int factor, const int* phase) {
  if (!src || !dst || !dstLen || !phase) {
    return ippStsNullPtrErr;
  }
  if (srcLen < 1) {
    return ippStsSizeErr;
  }
  if (factor < 1) {
    return ippStsSampleFactorErr;
  }
  return *phase >= 0 && *phase < factor ? ippStsNoErr : ippStsSamplePhaseErr;
}

// The signal-processing library keeps 32-bit samples only; the complex
// doubles of the I/Q decimator take the same rule here.
void KeepEveryFactor(const Ipp64fc* src, int srcLen, Ipp64fc* dst, int* dstLen, int factor,
                     int* phase) {
  const int first = *phase;
  int kept = 0;
  // The 64-bit index cannot overflow when a large factor is added near the end. With srcLen 10,
  // factor 3 and phase 1 it keeps samples 1, 4 and 7; the next phase is (1 + 3 - 1) % 3 = 0, the
  // first sample of the next block.
  for (int64_t i = first; i < srcLen; i += factor) {
    dst[kept++] = src[i];
  }
  *dstLen = kept;
  *phase = static_cast<int>((int64_t{first} + factor - srcLen % factor) % factor);
}

}  // namespace

IppStatus ippsTone_Direct_64fc(Ipp64fc* dst, int len, Ipp64f magnitude, Ipp64f rFreq, Ipp64f* phase,
                               IppHintAlgorithm) {
  if (!dst || !phase) {
    return ippStsNullPtrErr;
  }
  if (len < 1) {
    return ippStsSizeErr;
  }
  // Written as a negated test so that NaN is refused too, as in the two checks below.
  if (!(magnitude > 0.0)) {
    return ippStsToneMagnErr;
  }
  if (!(rFreq >= 0.0 && rFreq < 1.0)) {
    return ippStsToneFreqErr;
  }
  if (!(*phase >= 0.0 && *phase < kTwoPi)) {
    return ippStsTonePhaseErr;
  }
  DSP::Tone_64fc(dst, len, magnitude, rFreq, phase);
  return ippStsNoErr;
}

IppStatus ippsSampleDown_32f(const Ipp32f* src, int srcLen, Ipp32f* dst, int* dstLen, int factor,
                             int* phase) {
  const IppStatus status = CheckSampleDown(src, srcLen, dst, dstLen, factor, phase);
  if (status == ippStsNoErr) {
    DSP::SampleDown_32f(src, srcLen, dst, dstLen, factor, phase);
  }
  return status;
}

IppStatus ippsSampleDown_64fc(const Ipp64fc* src, int srcLen, Ipp64fc* dst, int* dstLen, int factor,
                              int* phase) {
  const IppStatus status = CheckSampleDown(src, srcLen, dst, dstLen, factor, phase);
  if (status == ippStsNoErr) {
    KeepEveryFactor(src, srcLen, dst, dstLen, factor, phase);
  }
  return status;
}
