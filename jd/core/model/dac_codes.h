#pragma once

// The JD20's two DACs and the voltages a client may set through them: the
// exports' range checks, the code arithmetic, the calibration record's
// meaning and the fuzz checks all rest on these values.

namespace jd {

// The voltages a client may set, volts.
inline constexpr double kVccMinVolts = 0.5;
inline constexpr double kVccMaxVolts = 15.25;
inline constexpr double kVtuneMinVolts = -1.0;
inline constexpr double kVtuneMaxVolts = 28.0;

// The DAC codes at which the record's voltages were measured: vccVolts at the
// six Vcc codes (two a range), vtuneVolts at the two Vtune codes.
inline constexpr float kVccCalibrationCodes[6] = {256, 768, 1280, 1792, 2304, 2816};
inline constexpr float kVtuneCalibrationCodes[2] = {8192, 57344};

// How far above its upper calibration code a Vcc range may be driven, and so
// the highest Vcc code of all.
inline constexpr int kVccRangeHeadroom = 255;
inline constexpr int kVccMaxCode = static_cast<int>(kVccCalibrationCodes[5]) + kVccRangeHeadroom;

// The Vtune DAC takes 16 bits.
inline constexpr int kVtuneMaxCode = 65535;

}  // namespace jd
