#pragma once

// The FFT window as the unit's FFT engines load it (fast sweep, hardware
// real-time, segmented-capture mask trigger): `length` points of `type`
// centred in n, peak 0.9999 so that x 2^17 still fits the unit's 18 bits, in
// units of 2^-17. sum: the float window's sum, for the window gain.

#include <cstdint>
#include <vector>

#include "dsp/window.h"

namespace zr {

std::vector<int32_t> UnitWindow(DSP::SpectrumWindowType type, int length, int n, float& sum);

}  // namespace zr
