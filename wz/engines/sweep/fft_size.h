#pragma once

// The FFT and block-count arithmetic of the wz acquisition plans.

#include <cstdint>

#include "wz/core/settings/settings.h"

namespace wz {

// The FFT size for the settings' RBW and window shape, and how much of it is
// zero fill (FFT size minus the window length).
void GetFFTSizeInfo(const Settings* settings, int& fftSize, int& zeroFill);

// Rounds the blocks per step up (to a power of two, or three quarters of one
// above 32) and the step count up, so that blocks x steps fills whole
// transfer pairs of 16 blocks.
void SolvePPFStep(int* blocks, int* steps);

// floor(x + 0.5): halves go up.
int RoundToInt(double x);

}  // namespace wz
