#pragma once

// The 63-tap complex IF correction filter of one LO step, designed from the
// step's 28 calibration points (magnitude ratio, phase in radians, gain in dB)
// through 64-point transforms. The real part of each tap filters one channel
// (gain g/m, phase -b/2), the imaginary part the other (g*m, +b/2), so the
// pair corrects the I/Q imbalance the factory measured.

#include <vector>

#include "dsp/types.h"

namespace zr {

// Taps from the first `n` (1..28) valid calibration points; bins past them
// repeat point n - 1.
std::vector<Cplx32f> generateFirIFFT(const float* mag, const float* phase, const float* gainDb, int n);

// Divides all 63 taps by the larger of the centre tap's parts.
void scaleFirFilterCoefficients(Cplx32f* taps);

// Complex sum of the 63 taps (in float).
Cplx32f calculateFirFilterGain(const Cplx32f* taps);

}  // namespace zr
