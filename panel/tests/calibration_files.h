#pragma once

// Contents of the calibration files the panel reads, with predictable
// corrections: for the tests, and as the intact files the fuzz target
// damages (panel/fuzz).

#include <cstdint>
#include <vector>

namespace panel_test {

// A qvx calibration file: no attenuation or preamplifier correction, unit
// flatness, reference level -10.5 dBm, nominal timebase, no IF-path offset.
std::vector<std::uint8_t> FlatQvxImage();
// A calibration block file whose tables are all zero and whose block
// temperatures (the third scalar of each block) are -20 + 5 b degrees C.
std::vector<std::uint8_t> ZeroTemperatureFile();
// The same with block b's level tables (every step and attenuation index)
// at b dB, so that the temperature correction reads which blocks it used.
std::vector<std::uint8_t> SteppedTemperatureFile();
// A tracking generator's qvx file: level 0 dB everywhere; attenuator bit k
// steps by -2^k dB.
std::vector<std::uint8_t> SteppedTgFile();

}  // namespace panel_test
