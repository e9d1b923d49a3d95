#pragma once

// The YQ70's 31-tap IF correction filter: two real 31-tap filters, one on the
// I samples (real parts of the taps) and one on the Q samples (imaginary
// parts), designed from the 13 IF points of one LO step (instrument/calibration/
// if_correction_fir.h has the design). The amplitude response divides the
// bins above DC and multiplies DC.

#include <vector>

#include "dsp/types.h"
#include "instrument/calibration/if_correction_fir.h"

namespace yq {

using IFFilter = instrument::IFCorrectionFir<31>;

// Designs the 31 taps from the first `points` (2 or more) IF points into
// `taps`. False when the values make no filter (a power-ratio slope or a ratio
// of 0 or less, or an amplitude response beyond the float range: a negative
// square root or a division by zero); `taps` then holds the pass-through
// filter.
bool DesignFirIFFT(const float* powerRatio, const float* phase, const float* ampDb, int points, Cplx32f* taps);

// The 31 designed taps, or the pass-through filter where DesignFirIFFT fails.
std::vector<Cplx32f> GenerateFirIFFT(const float* powerRatio, const float* phase, const float* ampDb,
                                     int points);

// Divides all 31 taps by the larger part of the centre tap (tap 15).
void ScaleFirFilterCoefficients(Cplx32f* taps);

// The complex sum of the 31 taps.
Cplx32f CalculateFirFilterGain(const Cplx32f* taps);

}  // namespace yq
