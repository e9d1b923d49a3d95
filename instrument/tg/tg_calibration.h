#pragma once

// The tracking-generator accessory's 4096-byte calibration image and the
// attenuator choices made from it, for the wz and kq libraries' TGInterface
// (tg_interface.h). Offsets in the image are bytes; 16-bit values are
// little-endian.
//
// Two accessory models share the image: the narrow model (1 dB attenuator,
// 10 Hz .. 4.4 GHz) keeps signed output-level tables in 0.01 dB and a table
// per attenuator bit; the wide model (0.5 dB steps, 100 kHz .. 12.4 GHz)
// keeps unsigned output-level bytes in -0.1 dB and an error record per
// 100 MHz. Every table index is clamped to its table, so a frequency beyond
// the calibrated range reads the nearest entry rather than a neighbouring
// table or bytes past the image.

#include <array>
#include <cstddef>
#include <cstdint>

namespace instrument {

namespace tg {

constexpr std::size_t kImageBytes = 4096;
using CalImage = std::array<std::uint8_t, kImageBytes>;

// The value an image is filled with before an EEPROM read; byte 4 still
// holding it afterwards means the accessory has no calibration.
constexpr std::uint8_t kUnreadFill = 0x80;

bool ImageHasCalibration(const CalImage& image);
// Word 0 is 2.
bool ImageIsWideModel(const CalImage& image);
// From the trim word w at offset 2: 1 + (w - 32768) x 1e-9 when
// 28768 <= w <= 36768, else 1.0.
double ImageTimebaseFactor(const CalImage& image);

// The setting when no calibration is loaded: trunc(-5 - level). level must be
// finite (the callers clamp it to -30 .. -10 dBm).
int UncalibratedAttenSetting(double level);

// Narrow model: expected output in dBm at attenuator setting 0 and frequency
// hz (the level table less the slope above 28 MHz).
double NarrowLevelAtSettingZero(const CalImage& image, double hz);
// The setting 0..31 whose attenuation comes closest to what level needs at
// hz; `hint` (a setting, or -1) wins when within 0.7 dB of the best, so a
// sweep does not toggle between two near-equal settings. Ties: the lower.
int NarrowAttenSetting(const CalImage& image, double hz, double level, int hint);

// Wide model: expected output in dBm at attenuator setting 0 (the
// interpolated level table plus the band offsets).
double WideLevelAtSettingZero(const CalImage& image, double hz);
// Attenuation of setting 0..63 at hz (negative dB): 0.5 dB steps corrected
// by the 100 MHz band's error record.
double WideAttenuation(const CalImage& image, double hz, int setting);
// As NarrowAttenSetting, over settings 0..63.
int WideAttenSetting(const CalImage& image, double hz, double level, int hint);

}  // namespace tg

}  // namespace instrument
