/*
 * Checks the arguments of tone generation and down-sampling, then leaves the work to the
 * signal-processing library. The caller's phase variable carries the position from block to block,
 * so it should be passed on unchanged.
 */
#include <cmath>
#include <numbers>

#include "dsp/resample.h"
#include "dsp/tone.h"
#include "platform_on_dsp/ipp/ipp_signal.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The IPP statuses of a decimation (the signal-processing library's own
// refuses the same calls silently), then the library's decimation.
template <typename T>
IppStatus CheckedSampleDown(void (*keep)(const T*, int, T*, int*, int, int*), const T* src, int srcLen,
                            T* dst, int* dstLen, int factor, int* phase) {
  if (!src || !dst || !dstLen || !phase) {
    return ippStsNullPtrErr;
  }
  if (srcLen < 1) {
    return ippStsSizeErr;
  }
  // Tested before the phase, since a factor below 1 leaves no valid phase.
  if (factor < 1) {
    return ippStsSampleFactorErr;
  }
  // With factor 3, phase 1 and 4 samples, src[1] is kept; the next would be index 4, so the
  // following block starts at phase 0.
  if (*phase < 0 || *phase >= factor) {
    return ippStsSamplePhaseErr;
  }
  keep(src, srcLen, dst, dstLen, factor, phase);
  return ippStsNoErr;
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
  // This and the next two checks are negated comparisons, so a NaN is refused as well.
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
  return CheckedSampleDown(DSP::SampleDown_32f, src, srcLen, dst, dstLen, factor, phase);
}

IppStatus ippsSampleDown_64fc(const Ipp64fc* src, int srcLen, Ipp64fc* dst, int* dstLen, int factor,
                              int* phase) {
  return CheckedSampleDown(DSP::SampleDown_64fc, src, srcLen, dst, dstLen, factor, phase);
}
