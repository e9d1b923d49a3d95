#pragma once

// Lookups shared by the ZR90 tuning step and the calibration sequences.

#include <cstdint>

namespace zr90 {

// LO tracking-filter setting for a VCO frequency (Hz).
uint32_t TrackingValue(double vcoHz);

// LO select code for a synthesizer frequency (Hz), without the band 5/6 flag.
uint32_t LOSelectCode(double synthHz);

// A DAC word: trunc(level * 13107 + channelBase) in single precision. A level
// that is not a number (a damaged calibration value) gives the channel's zero.
uint32_t DACWord(double level, uint32_t channelBase);

// Gate-bias DAC word of `volts` (-2.0 V is fully off).
inline uint32_t GateBiasWord(double volts) { return DACWord((volts + 2.0) * 2.5, 1572864); }

}  // namespace zr90
