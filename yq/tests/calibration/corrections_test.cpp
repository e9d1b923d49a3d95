#include "yq/core/calibration/corrections.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "yq/tests/calibration/test_images.h"

namespace yq_test {

namespace {

struct Loaded {
  explicit Loaded(const sim::yq::CalImageBuilder& b) { EXPECT_EQ(corrections.LoadCorrections(ToImage(b).get()), 0); }
  yq::Corrections corrections;
};

TEST(CorrectionsTemperature, SlotAndFractionAcrossTheTable) {
  // Nominal slots -30, -15, 0, 15, 30, 45, 60 degrees C.
  struct Case {
    float celsius;
    int index;
    double fraction;
  };
  const Case cases[] = {{-40.0f, 0, 0.0}, {-30.0f, 0, 0.0}, {0.0f, 2, 0.0},  {22.5f, 3, 0.5},
                        {57.0f, 5, 0.8},  {60.0f, 5, 1.0},  {75.0f, 5, 1.0}};
  Loaded l(FlatImage());
  for (const Case& c : cases) {
    l.corrections.SetCurrentTemp(c.celsius);
    EXPECT_EQ(l.corrections.SlotIndex(), c.index) << c.celsius;
    EXPECT_NEAR(l.corrections.SlotFraction(), c.fraction, 1e-6) << c.celsius;
    EXPECT_EQ(l.corrections.GetCurrentTemp(), c.celsius);
  }
  // The neutral image's slot temperatures are not numbers: always the last slot.
  yq::Corrections neutral;
  neutral.SetCurrentTemp(20.0f);
  EXPECT_EQ(neutral.SlotIndex(), 5);
  EXPECT_EQ(neutral.SlotFraction(), 1.0);
}

TEST(CorrectionsTemperature, FixedIndexMode) {
  yq::Corrections c;
  EXPECT_EQ(c.SetCorrectionMode(yqCorrectionModeFixedIndex), yqNoError);
  EXPECT_EQ(c.SetCorrectionIndex(4), yqNoError);
  c.SetCurrentTemp(50.0f);
  EXPECT_EQ(c.SlotIndex(), 4);
  EXPECT_EQ(c.SlotFraction(), 0.0);
  EXPECT_EQ(c.GetCurrentTemp(), 0.0f);  // not stored in this mode
  EXPECT_EQ(c.SetCorrectionIndex(9), yqSettingClamped);
  c.SetCurrentTemp(0.0f);
  EXPECT_EQ(c.SlotIndex(), 5);  // slot 6 alone
  EXPECT_EQ(c.SlotFraction(), 1.0);
  EXPECT_EQ(c.SetCorrectionIndex(-2), yqSettingClamped);
  c.SetCurrentTemp(0.0f);
  EXPECT_EQ(c.SlotIndex(), 0);
  EXPECT_EQ(c.SlotFraction(), 0.0);
}

TEST(CorrectionsLookups, MixSlotsAndClampIndices) {
  sim::yq::CalImageBuilder b = FlatImage();
  b.RFCorrection(3, 2, 100, 2.0f).RFCorrection(4, 2, 100, 4.0f);
  b.RFCorrection(3, 0, 1, -1.0f).RFCorrection(4, 0, 1, -1.0f);
  b.RFCorrection(3, 6, 490, 8.0f).RFCorrection(4, 6, 490, 6.0f);
  b.RoughGain(1, 11).RoughGain(490, 44).RoughGain(2, 99);
  b.FreqTuneOffset(3, 10).FreqTuneOffset(4, -5);
  Loaded l(b);
  l.corrections.SetCurrentTemp(22.5f);  // half way between slots 3 and 4
  EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(2, 100), 3.0f);
  EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(-1, 0), -1.0f);  // attenuator 0, step 1
  EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(9, 600), 7.0f);  // attenuator 6, step 490
  EXPECT_EQ(l.corrections.GetRoughGain(0), 11);
  EXPECT_EQ(l.corrections.GetRoughGain(1), 11);
  EXPECT_EQ(l.corrections.GetRoughGain(600), 44);
  EXPECT_EQ(l.corrections.GetFreqTuneOffset(), 2);  // 2.5 truncated

  sim::yq::CalImageBuilder negative = FlatImage();
  negative.FreqTuneOffset(3, -10).FreqTuneOffset(4, -5);
  Loaded n(negative);
  n.corrections.SetCurrentTemp(22.5f);
  EXPECT_EQ(n.corrections.GetFreqTuneOffset(), -7);  // -7.5 toward zero
  n.corrections.SetCurrentTemp(15.0f);
  EXPECT_EQ(n.corrections.GetFreqTuneOffset(), -10);
}

TEST(CorrectionsLookups, DatesRangeAndTuningValues) {
  sim::yq::CalImageBuilder b = FlatImage();
  b.Date(0x0000000155667788ull).TempRangeCode(1);
  Loaded l(b);
  EXPECT_EQ(l.corrections.GetCalDate(), 0x55667788u);
  YqTempRange range = yqTempRangeUnknown;
  EXPECT_EQ(l.corrections.GetDeviceTempRange(range), yqNoError);
  EXPECT_EQ(range, yqTempRange1);

  uint16_t value = 1;
  uint64_t date = 2;
  l.corrections.GetNewestTuningValue(value, date);  // empty list: untouched
  EXPECT_EQ(value, 1);
  EXPECT_EQ(date, 2u);
  b.TuningValue(0, 0x8000, 100).TuningValue(1, 0x8123, 50).TuningValue(2, 0x7FF0, 300);
  Loaded withValues(b);
  withValues.corrections.GetNewestTuningValue(value, date);
  EXPECT_EQ(value, 0x7FF0);
  EXPECT_EQ(date, 300u);

  yq::Corrections c;
  EXPECT_EQ(c.LoadCorrections(nullptr), yqNullPtrErr);
  EXPECT_EQ(c.GetRoughGain(5), 4);  // still the neutral image
}

TEST(CorrectionsIF, NeutralImageGivesUnitCentreTapAndMinus3dB) {
  yq::Corrections c;
  c.SetCurrentTemp(25.0f);
  std::array<Cplx32f, 31> taps;
  double gainDb = 99.0;
  c.GetIFCorrections(100, taps.data(), gainDb);
  EXPECT_FLOAT_EQ(taps[15].re, 1.0f);
  EXPECT_FLOAT_EQ(taps[15].im, 1.0f);
  for (int k = 0; k < 31; ++k) {
    if (k == 15) continue;
    EXPECT_NEAR(taps[k].re, 0.0f, 1e-6) << k;
    EXPECT_NEAR(taps[k].im, 0.0f, 1e-6) << k;
  }
  // The sum of (1, 1) has magnitude sqrt(2): -20 log10(sqrt 2).
  EXPECT_NEAR(gainDb, -3.0103, 1e-4);
}

TEST(CorrectionsIF, PowerRatioSplitsBetweenTheTwoFilters) {
  // A flat I/Q power ratio r divides the I filter and multiplies the Q filter
  // by sqrt(r), so ratio 1/r gives the same two filters with I and Q swapped.
  sim::yq::CalImageBuilder b = FlatImage();
  for (int s = 0; s < 7; ++s) {
    for (int k = 0; k < 13; ++k) b.IFPoint(s, 200, k, 4.0f, 0.0f, 0.0f).IFPoint(s, 201, k, 0.25f, 0.0f, 0.0f);
  }
  Loaded l(b);
  l.corrections.SetCurrentTemp(-20.0f);
  std::array<Cplx32f, 31> strongQ, strongI;
  double gainQ = 0.0, gainI = 0.0;
  l.corrections.GetIFCorrections(200, strongQ.data(), gainQ);
  l.corrections.GetIFCorrections(201, strongI.data(), gainI);
  EXPECT_FLOAT_EQ(strongQ[15].im, 1.0f);
  EXPECT_LT(strongQ[15].re, 0.3f);
  for (int k = 0; k < 31; ++k) {
    EXPECT_NEAR(strongQ[k].re, strongI[k].im, 1e-6) << k;
    EXPECT_NEAR(strongQ[k].im, strongI[k].re, 1e-6) << k;
  }
  EXPECT_NEAR(gainQ, gainI, 1e-6);
  EXPECT_GT(gainQ, -3.0);  // the smaller I filter adds less to the tap sum
}

TEST(CorrectionsIF, OffGridChannelMovesTheCentrePointToTheChannel) {
  // Step 100 holds neutral IF points, channel 797 an imbalance of ratio 1.2
  // and phase 0.1: with that channel the step's points all shift by it. Step
  // 101 holds the shifted points themselves, so both must give the same filter.
  sim::yq::CalImageBuilder b = FlatImage();
  for (int s = 0; s < 7; ++s) {
    b.Channel(s, 797, 1.2f, 0.1f);
    for (int k = 0; k < 13; ++k) b.IFPoint(s, 101, k, 1.2f, 0.1f, 0.0f);
  }
  Loaded l(b);
  l.corrections.SetCurrentTemp(30.0f);
  std::array<Cplx32f, 31> viaChannel, direct, onGrid;
  double gainChannel = 0.0, gainDirect = 0.0, gainOnGrid = 0.0;
  l.corrections.GetIFCorrections(100, 797, viaChannel.data(), gainChannel);
  l.corrections.GetIFCorrections(101, direct.data(), gainDirect);
  l.corrections.GetIFCorrections(100, 800, onGrid.data(), gainOnGrid);  // a multiple of 8: the step's own points
  for (int k = 0; k < 31; ++k) {
    EXPECT_NEAR(viaChannel[k].re, direct[k].re, 1e-5) << k;
    EXPECT_NEAR(viaChannel[k].im, direct[k].im, 1e-5) << k;
  }
  EXPECT_NEAR(gainChannel, gainDirect, 1e-5);
  EXPECT_NEAR(gainOnGrid, -3.0103, 1e-4);
  EXPECT_GT(std::abs(gainChannel - gainOnGrid), 0.1);
}

TEST(CorrectionsIF, UnusableStepFallsBackToPassThroughAt0dB) {
  struct Case {
    const char* name;
    int point;
    float ratio, phase, amp;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"DC slope below zero", 1, 2.5f, 0.0f, 0.0f},  // 2 x 1 - 2.5 < 0: a negative square root
      {"DC slope zero", 1, 2.0f, 0.0f, 0.0f},        // division by zero
      {"ratio zero", 7, 0.0f, 0.0f, 0.0f},
      {"ratio negative", 12, -1.0f, 0.0f, 0.0f},
      {"ratio not a number", 3, nan, 0.0f, 0.0f},
      {"phase not a number", 5, 1.0f, nan, 0.0f},
      {"amplitude beyond float", 9, 1.0f, 0.0f, -4000.0f},
  };
  for (const Case& c : cases) {
    sim::yq::CalImageBuilder b = FlatImage();
    for (int s = 0; s < 7; ++s) b.IFPoint(s, 50, c.point, c.ratio, c.phase, c.amp);
    Loaded l(b);
    l.corrections.SetCurrentTemp(10.0f);
    std::array<Cplx32f, 31> taps;
    double gainDb = 99.0;
    l.corrections.GetIFCorrections(50, taps.data(), gainDb);
    EXPECT_EQ(gainDb, 0.0) << c.name;
    for (int k = 0; k < 31; ++k) {
      const float expected = k == 15 ? 1.0f : 0.0f;
      EXPECT_EQ(taps[k].re, expected) << c.name << " tap " << k;
      EXPECT_EQ(taps[k].im, expected) << c.name << " tap " << k;
    }
  }
}

TEST(CorrectionsLowFrequency, CurveExamples) {
  yq::Corrections c;
  const std::vector<float> values = c.GetLowFreqAmplitudeCorrections(1e6, 1e6, 20);
  // 1 and 2 MHz at the curve's first value, then 3 .. 8 MHz interpolated; 9 MHz ends it.
  const float expected[] = {-0.85f, -0.85f, -0.653226f, -0.491071f, -0.3125f, -0.197297f, -0.116216f, -0.046667f};
  ASSERT_EQ(values.size(), std::size(expected));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-5) << i;

  EXPECT_TRUE(c.GetLowFreqAmplitudeCorrections(10e6, 1e3, 100).empty());
  EXPECT_TRUE(c.GetLowFreqAmplitudeCorrections(1e6, 1e6, 0).empty());
  // Curve points come out exactly; the count bounds the vector.
  const std::vector<float> points = c.GetLowFreqAmplitudeCorrections(2.4e6, 1.55e6, 2);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], -0.75f);
  EXPECT_EQ(points[1], -0.5f);
}

}  // namespace

}  // namespace yq_test
