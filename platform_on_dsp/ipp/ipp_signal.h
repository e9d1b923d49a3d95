#pragma once

// Tone generation and integer-factor down-sampling, as the kq library calls
// them.

#include "platform_on_dsp/ipp/ipp_types.h"

// len samples dst[k] = magnitude e^(j (phase + 2 pi rFreq k)), *phase being
// the phase on entry; on return *phase holds the phase of the sample after the
// last one, in [0, 2 pi), so a tone generated block after block continues
// without a break. Computed by the signal-processing library's rotation,
// re-anchored to the exact phase every 1024 samples; the hint has no effect.
// ippStsToneMagnErr (magnitude <= 0), ippStsToneFreqErr (rFreq outside
// [0, 1)), ippStsTonePhaseErr (phase outside [0, 2 pi)), ippStsSizeErr,
// ippStsNullPtrErr.
IppStatus ippsTone_Direct_64fc(Ipp64fc* dst, int len, Ipp64f magnitude, Ipp64f rFreq, Ipp64f* phase,
                               IppHintAlgorithm hint);

// Keeps src[p], src[p + factor], ... (p = *phase) into dst, which may be src;
// *dstLen receives their number and *phase the offset, in the next block, of
// the next sample to keep, so blocks decimated one after another give the
// samples of the whole stream. ippStsSampleFactorErr (factor < 1),
// ippStsSamplePhaseErr (phase outside 0 .. factor - 1), ippStsSizeErr,
// ippStsNullPtrErr.
IppStatus ippsSampleDown_32f(const Ipp32f* src, int srcLen, Ipp32f* dst, int* dstLen, int factor,
                             int* phase);
IppStatus ippsSampleDown_64fc(const Ipp64fc* src, int srcLen, Ipp64fc* dst, int* dstLen, int factor,
                              int* phase);
