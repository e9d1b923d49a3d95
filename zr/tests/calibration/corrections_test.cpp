/*
 * Checks how Corrections turns calibration tables and a temperature into the values a measurement
 * uses. A typical test plants a few known numbers in a flat image, loads it through Loaded, calls
 * UpdateTempState to choose the temperature row and fraction, and then reads a getter; without
 * that call the getters would not use the intended row. A default-constructed Corrections starts
 * from the neutral image, which some tests use directly. The preselector override is set by free
 * functions outside any Corrections object, so the test that changes it sets it back to automatic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zr/core/calibration/corrections.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/core/settings/settings.h"
#include "zr/tests/calibration/test_images.h"

namespace zr_test {

using namespace zr;

namespace {

// A Corrections loaded with a fixture image of one family.
struct Loaded {
  explicit Loaded(const sim::zr::CalImageBuilder& b, bool zr90) {
    if (zr90) {
      // The device copies the header and pretest record itself.
      const size_t pretestEnd = 1024 + zr::kZR90PretestRecordSize;
      // The header takes the first 1024 bytes and the pretest record follows, holding the LOFT and
      // IF output tables. They are copied into the object's own image before the corrections are
      // loaded.
      std::memcpy(&corrections.MutableZR90Image(), b.Bytes().data(), pretestEnd);
      EXPECT_EQ(corrections.ManualLoadCorrections(ToImage<ZR90CalData>(b).get()), 0);
    } else {
      EXPECT_EQ(corrections.ManualLoadCorrections(ToImage<ZR80CalData>(b).get()), 0);
    }
  }
  Corrections corrections;
};

TEST(CorrectionsTemperature, IndexAndFractionAcrossTheTable) {
  struct Case {
    float temperature;
    // The lower of the two rows that are mixed. It stops at 9 so that row index + 1 exists: 66
    // degC is row 9 with fraction 1, not row 10.
    int index;
    // The weight of row index + 1: -5.5 lies between -11 and 0, so (-5.5 + 11) / 11 = 0.5. It is
    // held within 0..1, which makes -54 and 76 use the end rows instead of extrapolating.
    float frac;
  };
  // Nominal table: -44, -33, ..., 66 degC.
  const Case cases[] = {{-54, 0, 0.0f}, {-44, 0, 0.0f}, {-11, 3, 0.0f}, {-5.5f, 3, 0.5f},
                        {60.5f, 9, 0.5f}, {66, 9, 1.0f}, {76, 9, 1.0f}};
  for (bool zr90 : {false, true}) {
    Loaded l(zr90 ? FlatZR90() : FlatZR80(), zr90);
    for (const Case& c : cases) {
      l.corrections.UpdateTempState(c.temperature);
      EXPECT_EQ(l.corrections.CurrentTempIndex(), c.index) << c.temperature;
      EXPECT_FLOAT_EQ(l.corrections.CurrentTempFrac(), c.frac) << c.temperature;
    }
  }
}

TEST(CorrectionsTemperature, FixedIndexModeAndClampedIndex) {
  Corrections c;
  c.SetCorrectionMode(zrCorrectionModeFixedIndex);
  // The return value tells whether the index was taken as given (0) or had to be clamped (1).
  EXPECT_EQ(c.SetCorrectionIndex(4), 0);
  c.UpdateTempState(50.0f);
  EXPECT_EQ(c.CurrentTempIndex(), 4);
  EXPECT_EQ(c.CurrentTempFrac(), 0.0f);
  EXPECT_EQ(c.CurrentTemp(), 0.0f);  // the sensor value is not taken in mode 1
  // 12 is clamped to the last row, 10, which is again expressed as row 9 with fraction 1.
  EXPECT_EQ(c.SetCorrectionIndex(12), 1);
  c.UpdateTempState(0.0f);
  EXPECT_EQ(c.CurrentTempIndex(), 9);
  EXPECT_EQ(c.CurrentTempFrac(), 1.0f);
  EXPECT_EQ(c.SetCorrectionIndex(-2), 1);
}

TEST(CorrectionsTemperature, DamagedTableNeverGivesNaN) {
  auto b = FlatZR80();
  // Rows 3 and 4 now have the same temperature, so the width between them is zero and an unguarded
  // fraction would be 0 / 0.
  b.Temperature(3, -22.0f).Temperature(4, -22.0f).Temperature(5, 11.0f);  // duplicate entry
  // 0x40008 is where the ZR80 temperature table starts in the image, with four bytes per entry.
  // Four 0xFF bytes form a NaN.
  for (int i = 0; i < 4; ++i) b.Byte(0x40008 + 4 * 2 + i, 0xFF);          // entry 2 is NaN
  Loaded l(b, false);
  for (float t : {-30.0f, -22.0f, -20.0f, 0.0f}) {
    l.corrections.UpdateTempState(t);
    EXPECT_TRUE(std::isfinite(l.corrections.CurrentTempFrac())) << t;
    EXPECT_TRUE(std::isfinite(l.corrections.GetRFCorrection(10, 100))) << t;
  }
}

TEST(CorrectionsRF, RowRemainderAndTemperatureMix) {
  auto b = FlatZR80();
  // Distinct values per attenuation row at step 7, temperatures 3 and 4.
  for (int row = 0; row < 7; ++row) {
    // The row number can be read back from the result: row 2 gives 20 dB at temperature row 3 and
    // 24 dB at row 4.
    b.RFCorrection(3, row, 7, 10.0f * row).RFCorrection(4, row, 7, 10.0f * row + 4.0f);
  }
  b.RFCorrection(4, 0, 524, 8.0f);
  Loaded l(b, false);
  l.corrections.UpdateTempState(-11.0f);  // exactly row 3
  struct Case {
    int atten;
    float expected;
  };
  // Rows are 5 dB of attenuation apart. The nearest row is used and the leftover decibels are
  // added: 13 is row 3 (15 dB) minus 2, and 12 is row 2 (10 dB) plus 2. Values outside 0..30 take
  // the end row with no leftover.
  const Case cases[] = {{13, 30.0f - 2.0f}, {12, 20.0f + 2.0f}, {-5, 0.0f}, {30, 60.0f}, {45, 60.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(c.atten, 7), c.expected) << c.atten;
  l.corrections.UpdateTempState(-5.5f);  // half way to row 4
  // Row 2 holds 20 dB and 24 dB at the two temperatures, and half way between them is 22 dB.
  EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(10, 7), 22.0f);
  l.corrections.UpdateTempState(0.0f);  // row 4; steps past the table read the last step
  EXPECT_FLOAT_EQ(l.corrections.GetRFCorrection(0, 600), 8.0f);
}

TEST(CorrectionsRF, BestAttenuation) {
  Corrections c;
  struct Case {
    RFConfig config;
    int expected;
  };
  // A first member of 0 or more is an attenuation row, so 3 gives 15 dB; -1 asks for automatic
  // choice. That choice is the reference level plus 20, rounded up and held within 0..30, in 5 dB
  // steps when the flag is false and 1 dB steps when it is true: 5.1 gives 30, and -7.4 gives 13.
  const Case cases[] = {{{3, 0.0, false}, 15},   {{-1, -25.0, false}, 0}, {{-1, -15.0, false}, 5},
                        {{-1, -0.5, false}, 20}, {{-1, 5.0, false}, 25},  {{-1, 5.1, false}, 30},
                        {{-1, -7.4, true}, 13},  {{-1, -30.0, true}, 0},  {{-1, 15.0, true}, 30}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.GetBestRFAtten(k.config), k.expected) << k.config.refLevel;
    // Starts at a value that no case expects, so an output left unwritten would fail.
    int atten = -1;
    c.GetBestRFConfig(k.config, atten);
    EXPECT_EQ(atten, k.expected);
  }
}

TEST(CorrectionsRoughGain, ClampedToTheModelsSteps) {
  auto b80 = FlatZR80();
  b80.RoughGain(524, 77).RoughGain(0, 5);
  Loaded zr80(b80, false);
  EXPECT_EQ(zr80.corrections.GetRoughGain(527), 77);  // the default sweep reaches step 527
  EXPECT_EQ(zr80.corrections.GetRoughGain(-3), 5);
  auto b90 = FlatZR90();
  b90.RoughGain(1129, 88);
  Loaded zr90(b90, true);
  // The limit follows the loaded model: step 1135 reads step 1129 here, where a ZR80 would stop at
  // 524.
  EXPECT_EQ(zr90.corrections.GetRoughGain(1135), 88);
}

TEST(CorrectionsIF, NeutralImageGivesUnitCentreTap) {
  Corrections c;  // neutral: ratio 1, phase 0, gain 1 dB
  c.UpdateTempState(25.0f);
  // Step 531 is past the ZR80's last step, 524, so the set also covers the clamping of the IF
  // tables.
  for (int step : {0, 4, 100, 524, 531}) {
    Cplx32f taps[63];
    double gainDb = 99.0;
    c.GetIFCorrections(step, taps, false, gainDb);
    EXPECT_NEAR(taps[31].re, 1.0f, 1e-6) << step;
    EXPECT_NEAR(taps[31].im, 1.0f, 1e-6) << step;
    // The 1 dB gain scales every bin but the Nyquist one, which leaves a
    // small alternating residue on the outer taps.
    for (int i = 0; i < 63; ++i) {
      if (i == 31) continue;
      EXPECT_NEAR(taps[i].re, 0.0f, 2e-3) << step << " " << i;
      EXPECT_NEAR(taps[i].im, 0.0f, 2e-3) << step << " " << i;
    }
    // A centre tap with both parts 1 has magnitude sqrt(2), which makes the expected gain about
    // -3.01 dB.
    EXPECT_NEAR(gainDb, -20.0 * std::log10(std::sqrt(2.0)), 0.05) << step;
  }
}

TEST(CorrectionsIF, PlantedGainAndPhaseShapeTheTwoChannels) {
  auto b = FlatZR80();
  for (int k = 0; k < 28; ++k) b.IFPoint(0, 200, k, 1.21f, 0.2f, 1.0f);
  Loaded l(b, false);
  // -50 degC is below the first row, so row 0 is used alone with fraction 0. The values were
  // planted in that row.
  l.corrections.UpdateTempState(-50.0f);
  Cplx32f taps[63];
  double gainDb = 0.0;
  l.corrections.GetIFCorrections(200, taps, false, gainDb);
  // A flat ratio m and phase b give the real channel 1/sqrt(m) and the
  // imaginary one sqrt(m); normalised to the larger centre part, the
  // imaginary centre is 1 and the real one near 1/m (the rotation by -b/2 and
  // the uncorrected Nyquist bin move it a little).
  EXPECT_FLOAT_EQ(taps[31].im, 1.0f);
  // With m = 1.21 the channels are 1 / 1.1 = 0.909 and 1.1; dividing both by 1.1 gives about 0.826
  // and 1.
  EXPECT_NEAR(taps[31].re, 1.0f / 1.21f, 0.03f);
  EXPECT_GT(std::fabs(taps[30].re - taps[32].re), 1e-3f) << "the phase makes the response asymmetric";
  EXPECT_TRUE(std::isfinite(gainDb));
}

TEST(CorrectionsIF, BlankStepGivesPassThroughTaps) {
  auto b = FlatZR80();
  // The real channel is scaled by 1 / sqrt(ratio), which has no finite value for a ratio of 0, so
  // the whole step must fall back to unit taps.
  for (int k = 0; k < 28; ++k) b.IFPoint(0, 50, k, 0.0f, 0.0f, 0.0f);  // zero magnitude ratio
  Loaded l(b, false);
  l.corrections.UpdateTempState(-50.0f);
  Cplx32f taps[63];
  double gainDb = 5.0;
  l.corrections.GetIFCorrections(50, taps, true, gainDb);
  EXPECT_EQ(taps[31].re, 1.0f);
  EXPECT_EQ(taps[31].im, 1.0f);
  EXPECT_EQ(taps[0].re, 0.0f);
  EXPECT_EQ(gainDb, 0.0);
}

TEST(CorrectionsPreselector, FilterChoice) {
  // The override outlives any single call, so the automatic choice has to be set before the cases
  // are checked.
  SetAutoPreselector();
  struct Case {
    double freq;
    int step;
    int filter;
  };
  // Frequency alone does not decide: 150 MHz gives filter 6 in step 3 but filter 7 in step 4. At
  // the upper end, 645 MHz still takes filter 10, while 700 MHz gives 0.
  const Case cases[] = {{10e6, 0, 0},   {22e6, 1, 0},   {22.1e6, 1, 1}, {27e6, 1, 2},  {37e6, 1, 3},
                        {150e6, 3, 6},  {150e6, 4, 7},  {200e6, 5, 8},  {300e6, 7, 9}, {500e6, 12, 10},
                        {645e6, 16, 10}, {700e6, 17, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetBestPreselectorFilter(c.freq, c.step), c.filter) << c.freq;
  EXPECT_TRUE(SetPreselectorFilter(4));
  EXPECT_EQ(GetBestPreselectorFilter(150e6, 4), 4);
  // A forced filter does not apply at 700 MHz, where the result stays 0.
  EXPECT_EQ(GetBestPreselectorFilter(700e6, 17), 0);
  const auto steps = GetPreselSteps(1);
  ASSERT_EQ(steps.size(), 4u);
  for (const PreselStep& s : steps) EXPECT_EQ(s.filter, 4);
  EXPECT_FALSE(SetPreselectorFilter(11));  // refused: override unchanged
  EXPECT_EQ(GetBestPreselectorFilter(150e6, 4), 4);
  // Later tests in the same process would otherwise still see filter 4 forced.
  SetAutoPreselector();
  EXPECT_EQ(GetPreselSteps(1).back().filter, 4);
  EXPECT_EQ(GetPreselSteps(5).front().end, 18);
  EXPECT_TRUE(GetPreselSteps(17).empty());
}

TEST(CorrectionsPreselector, InterpolatesPointsTemperaturesAndAddsFlatness) {
  auto b = FlatZR80();
  // Filter 5 (59..100 MHz, 31 intervals): points 0 and 1 at 2 and 4 dB at
  // row 3, 6 and 8 dB at row 4; flatness 1 dB at point 0 ramping to 0.
  b.Preselector(3, 5, 0, 2.0f).Preselector(3, 5, 1, 4.0f).Preselector(4, 5, 0, 6.0f).Preselector(4, 5, 1, 8.0f);
  b.Flatness(0, 1.0f);
  Loaded l(b, false);
  l.corrections.UpdateTempState(-5.5f);  // half way between rows 3 and 4
  const double width = (100e6 - 59e6) / 31;
  // Samples start one interval below the filter and are half an interval apart, so v[2] falls on
  // point 0 and v[4] on point 1. Mixed half and half over the rows, the points are (2 + 6) / 2 = 4
  // and (4 + 8) / 2 = 6, with 5 between them.
  const DSP::Vector<float> v = l.corrections.GetPreselCorrection(5, 59e6 - width, width / 2, 5);
  EXPECT_FLOAT_EQ(v[0], 4.0f);  // below the filter: point 0
  EXPECT_FLOAT_EQ(v[2], 4.0f);  // point 0
  EXPECT_FLOAT_EQ(v[3], 5.0f);  // half way to point 1
  EXPECT_FLOAT_EQ(v[4], 6.0f);  // point 1
  // The offset is the mean of the 32 points of row 3 alone. Mixing the two temperatures would give
  // (4 + 6) / 32 instead.
  EXPECT_FLOAT_EQ(l.corrections.GetPreselOffset(5), (2.0f + 4.0f) / 32);

  // Flatness: 100 kHz + 10 kHz per point, start below 500 kHz only.
  const DSP::Vector<float> low = l.corrections.GetPreselCorrection(0, 95e3, 5e3, 3);
  EXPECT_FLOAT_EQ(low[0], 1.0f);
  EXPECT_FLOAT_EQ(low[1], 1.0f);
  EXPECT_FLOAT_EQ(low[2], 0.5f);
}

TEST(CorrectionsFlatness, NeutralTableAndCutOff) {
  Corrections c;
  // A start of 600 kHz is above the 500 kHz cut-off, so the whole vector is zero.
  const DSP::Vector<float> high = c.GetLowFreqFlatness(600e3, 1e3, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(high[i], 0.0f);
  const DSP::Vector<float> low = c.GetLowFreqFlatness(95e3, 5e3, 4);
  EXPECT_FLOAT_EQ(low[0], 0.40f);
  EXPECT_FLOAT_EQ(low[1], 0.40f);
  // 105 kHz lies midway between point 0 at 100 kHz and point 1 at 110 kHz, so it gives 0.355 dB.
  EXPECT_FLOAT_EQ(low[2], (0.40f + 0.31f) / 2);
  EXPECT_FLOAT_EQ(low[3], 0.31f);
  // Point 39 lies at 100 + 39 x 10 = 490 kHz, so the samples at 500 and 510 kHz have no table
  // entry.
  const DSP::Vector<float> beyond = c.GetLowFreqFlatness(490e3, 10e3, 3);  // past the last point
  EXPECT_FLOAT_EQ(beyond[2], 0.0f);
  EXPECT_EQ(c.GetLowFreqFlatness(0, 1, 0).capacity, 0);
}

TEST(CorrectionsTimebase, NewestValueAddAndTuneOffset) {
  auto b = FlatZR80();
  b.TimebaseEntry(0, 100, 1000).TimebaseEntry(1, 200, 2000).FreqTuneOffset(3, 10).FreqTuneOffset(4, 21);
  Loaded l(b, false);
  uint16_t dac = 0;
  uint64_t time = 0;
  l.corrections.GetNewestTuningValue(dac, time);
  EXPECT_EQ(dac, 200);
  EXPECT_EQ(time, 2000u);
  ASSERT_TRUE(l.corrections.AddNewTimebaseCorrection(300, 3000));
  l.corrections.GetNewestTuningValue(dac, time);
  EXPECT_EQ(dac, 300);
  // Three entries are in use by now, two from the image and one added, so 61 more fill the 64
  // places and the next one is refused.
  for (int k = 3; k < 64; ++k) ASSERT_TRUE(l.corrections.AddNewTimebaseCorrection(1, k));
  EXPECT_FALSE(l.corrections.AddNewTimebaseCorrection(2, 99));
  l.corrections.UpdateTempState(-5.5f);
  EXPECT_EQ(l.corrections.GetFreqTuneOffset(), 15);  // 15.5 truncated

  Corrections empty;  // neutral: empty table leaves the outputs alone
  dac = 7;
  empty.GetNewestTuningValue(dac, time);
  EXPECT_EQ(dac, 7);
}

TEST(CorrectionsZR90, FrontEndValues) {
  auto b = FlatZR90();
  b.GateBias(3, -1.2f).GateBias(4, -1.0f).Band5Imbalance(0, 5).Band5Imbalance(434, 6)
      .Band6Imbalance(3, 0, 7, 8).Band6Imbalance(4, 80, 9, 10).LOFT(0, 11, -12).LOFT(454, 13, 14)
      .IFOutput(0, 15, 16).IFOutput(39, 17, 18);
  Loaded l(b, true);
  l.corrections.UpdateTempState(-5.5f);
  EXPECT_FLOAT_EQ(l.corrections.GetAmpGateBias(), -1.1f);
  int v = 0, a = 0, c = 0;
  l.corrections.GetBand5ImbalanceCorrection(20e9, v);
  EXPECT_EQ(v, 5);
  l.corrections.GetBand5ImbalanceCorrection(44e9, v);
  EXPECT_EQ(v, 6);
  // Band 6 values are not mixed between temperatures; the nearer row is taken, and a tie goes to
  // the lower one.
  l.corrections.GetBand6ImbalanceCorrection(40e9, a, c);  // fraction 0.5: row 3
  EXPECT_EQ(a, 7);
  EXPECT_EQ(c, 8);
  // The fraction is now (-5 + 11) / 11, about 0.55.
  l.corrections.UpdateTempState(-5.0f);  // fraction above 0.5: row 4
  l.corrections.GetBand6ImbalanceCorrection(45e9, a, c);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(c, 10);
  // Indices outside the table are clamped to its ends, 0 and 454.
  EXPECT_EQ(l.corrections.GetLOFT(-1), std::make_pair(11, -12));
  EXPECT_EQ(l.corrections.GetLOFT(1000), std::make_pair(13, 14));
  l.corrections.GetIFOutputCorrection(23e9, a, c);
  EXPECT_EQ(a, 15);
  l.corrections.GetIFOutputCorrection(43.75e9, a, c);  // index 40 would be past the table
  EXPECT_EQ(a, 17);
  EXPECT_EQ(c, 18);
  l.corrections.SetLOFT(3, -4);
  // SetLOFT takes no index, and the pair also shows up at point 200, where this test had planted
  // nothing.
  EXPECT_EQ(l.corrections.GetLOFT(200), std::make_pair(3, -4));

  Corrections zr80;
  // On a ZR80 the call has no effect: the LOFT pair stays (0, 0).
  zr80.SetLOFT(3, -4);
  EXPECT_EQ(zr80.GetLOFT(5), std::make_pair(0, 0));
  EXPECT_EQ(zr80.GetAmpGateBias(), -2.0f);

  Corrections neutral90;  // no corrections: the pretest fallback
  neutral90.SetDeviceType(true);
  EXPECT_EQ(neutral90.GetAmpGateBias(), -1.5f);
  // 2625 is one past the last charge pump step. The arguments are step, temperature row and value.
  EXPECT_FALSE(neutral90.CalSetChargePump(2625, 0, 1));
  EXPECT_TRUE(neutral90.CalSetChargePump(2624, 10, 1));
  // The value lands in the ZR80 image even though the device type is ZR90.
  EXPECT_EQ(neutral90.ZR80Image().chargePump[10][2624], 1);
  // The cast picks the ZR90 overload, since a bare nullptr would fit both.
  EXPECT_EQ(neutral90.ManualLoadCorrections(static_cast<const ZR90CalData*>(nullptr)), zrNullPtrErr);
}

}  // namespace

}  // namespace zr_test
