#pragma once

// The tone the stepped sweep engines' tone tests of both builds measure, and
// their checks of it: a tenth of full scale at attenuation and gain index 1,
// read back at its frequency and at the level the unit's calibration gives
// it (tone_levels.h).

#include <gtest/gtest.h>

#include <cmath>

#include "kq/core/calibration/corrections.h"
#include "kq/tests/engines/tone_levels.h"

namespace kq_test {

inline constexpr double kSweepToneAmplitude = 0.1;
inline constexpr int kSweepToneAtten = 1;
inline constexpr int kSweepToneGain = 1;

// The fast sweep's level of the tone (native Hz) on a unit of this
// attenuator step.
inline double FastSweepToneLevel(kq::Corrections& corrections, double tone, double attenStepDb) {
  const double uncorrectedDb = UncorrectedDb(kSweepToneAmplitude, kSweepToneAtten, attenStepDb);
  return FastSweepToneDb(corrections, tone, uncorrectedDb, kSweepToneAtten, kSweepToneGain);
}

// The fast sweep's peak at the tone (native Hz) within a bin and a half, and
// at its level within the window's scalloping on the grid of bins; with image
// rejection the output is the lower of the two sides.
inline void ExpectFastSweepTone(const Peak& peak, kq::Corrections& corrections, double tone, double level,
                                double binSize, bool reject) {
  constexpr double kLevelTolerance = 2.5;
  EXPECT_NEAR(peak.freq, corrections.NativeToActualFreq(tone), 1.5 * binSize);
  if (reject) {
    EXPECT_LE(peak.level, level + kLevelTolerance);
    EXPECT_GE(peak.level, level - 6.0);
  } else {
    EXPECT_NEAR(peak.level, level, kLevelTolerance);
  }
}

// The slow sweep's level of the tone (native Hz) in the band of the sweep's
// start (Hz as the client gave it), the secondary pass on secondaryIFType.
inline double SlowSweepToneLevel(kq::Corrections& corrections, double startFreq, double tone, double attenStepDb,
                                 bool reject, int secondaryIFType) {
  const double uncorrectedDb = UncorrectedDb(kSweepToneAmplitude, kSweepToneAtten, attenStepDb);
  return SlowSweepToneDb(corrections, startFreq, tone, uncorrectedDb, kSweepToneAtten, kSweepToneGain, reject,
                         secondaryIFType);
}

// The slow sweep's peak at the tone (native Hz) within the engine's placement
// of a bin and a half, and within the window's scalloping of its level and
// of the level worked by hand, where a case has one (NaN: none).
inline void ExpectSlowSweepTone(const Peak& peak, kq::Corrections& corrections, double tone, double level,
                                double binSize, double handWorkedDb) {
  EXPECT_NEAR(peak.freq, corrections.NativeToActualFreq(tone), 1.5 * binSize);
  EXPECT_NEAR(peak.level, level, 1.0);
  if (!std::isnan(handWorkedDb)) {
    EXPECT_NEAR(peak.level, handWorkedDb, 1.0);
    EXPECT_NEAR(level, handWorkedDb, 1e-4);
  }
}

}  // namespace kq_test
