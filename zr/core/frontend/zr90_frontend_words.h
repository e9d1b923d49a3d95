#pragma once

// The ZR90's DAC words: the bias, VVA and gate-bias channels share one
// register, each word the channel's address above a 16-bit level.

#include <cstdint>

namespace zr {

inline constexpr uint32_t kDACFieldMax = 0xFFFF;

// A DAC word: trunc(level * 13107 + channelBase) in single precision, the
// level saturated to its 16-bit field (a VVA of 40 dB or a gate bias above
// 0 V would otherwise carry into the next channel). A level that is not a
// number (a damaged calibration value) gives the channel's zero.
uint32_t DACWord(double level, uint32_t channelBase);

// Gate-bias DAC word of `volts` (-2.0 V is fully off).
inline uint32_t GateBiasWord(double volts) { return DACWord((volts + 2.0) * 2.5, 1572864); }

}  // namespace zr
