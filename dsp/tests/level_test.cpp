/*
 * Checks the level conversions against values worked by hand: I/Q power in decibels, and the
 * in-place conversions of decibels to amplitude ratios and of dBm to millivolts.
 */
#include "dsp/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LevelTest, AveragePowerIsTheSumInDecibels) {
  const Cplx32f two[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
  // The power is not divided by the count: two unit samples give 10 log10(2) = 3.0103.
  EXPECT_NEAR(DSP::GetIQAveragePower(two, 2), 3.0103, 1e-4);
  const Cplx32f half[] = {{0.5f, 0.5f}};
  EXPECT_NEAR(DSP::GetIQAveragePower(half, 1), -3.0103, 1e-4);
  EXPECT_EQ(DSP::GetIQAveragePower(two, 0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(DSP::GetIQAveragePower(nullptr, 2), -std::numeric_limits<double>::infinity());
}

TEST(LevelTest, DecibelsToLinearAndDbmToMillivolts) {
  float db[] = {0.0f, 20.0f, -6.0206f, 40.0f};
  // Amplitude scale, 10^(dB / 20): 20 dB is 10, not 100.
  DSP::DBCalToLin_32f(db, 4);
  EXPECT_FLOAT_EQ(db[0], 1.0f);
  EXPECT_NEAR(db[1], 10.0f, 1e-5f);
  EXPECT_NEAR(db[2], 0.5f, 1e-6f);
  EXPECT_NEAR(db[3], 100.0f, 1e-4f);

  float dbm[] = {0.0f, -40.0f, 13.0103f};
  DSP::DBMtoMV(dbm, 3);
  EXPECT_NEAR(dbm[0], 223.607f, 1e-2f);  // 1 mW in 50 ohms
  EXPECT_NEAR(dbm[1], 2.23607f, 1e-4f);
  EXPECT_NEAR(dbm[2], 1000.0f, 0.1f);  // 20 mW: 1 V RMS
}

}  // namespace
