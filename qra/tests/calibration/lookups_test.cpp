// The lookups the device makes on every setting change: level configuration
// and scale, I/Q offset, baseband flatness and imbalance, the correction
// filters and the timebase DAC log. Values that are not numbers in an image
// give neutral corrections.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "dsp/variants/qra/designers.h"
#include "qra/core/calibration/calibration.h"
#include "qra/tests/calibration/fixture_images.h"

namespace qra_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Slots 0, 10, ... 50 °C, so that a temperature picks one exactly.
sim::qra::CalImageBuilder WithSlots(sim::qra::CalImageBuilder builder) {
  for (int t = 0; t < 6; ++t) builder.Temperature(t, 10.0f * t);
  return builder;
}

void Load(qra::Calibration& calibration, const sim::qra::CalImageBuilder& builder, QraDeviceType model) {
  calibration.SetDeviceType(model);
  if (model == QRA80) {
    calibration.SetCalData(*qra_test::ImageFrom<qra::Qra80CalData>(builder));
  } else {
    calibration.SetCalData(*qra_test::ImageFrom<qra::Qra50CalData>(builder));
  }
}

TEST(CalibrationLevelTest, DefaultImageChoosesTheWeakestOrStrongestConfiguration) {
  qra::Calibration calibration;
  calibration.SetFrequency(1e9);
  qra::RFLevelConfig config = calibration.GetRFConfig(-100.0);
  EXPECT_EQ(config.gain, 0);
  EXPECT_EQ(config.atten, 15);
  EXPECT_NEAR(config.scale, 0.5e-5, 1e-18);
  config = calibration.GetRFConfig(5.0);  // 0.9 × 10^0.25 is held at 1
  EXPECT_EQ(config.gain, 2);
  EXPECT_EQ(config.atten, 0);
  EXPECT_EQ(config.scale, 1.0);

  // QRA80: the band's own table; the digital band never uses rows 0 and 1.
  calibration.SetDeviceType(QRA80);
  calibration.SetFrequency(10e6);
  config = calibration.GetRFConfig(5.0);
  EXPECT_EQ(config.gain, 1);
  EXPECT_EQ(config.atten, 2);
  EXPECT_NEAR(config.scale, 0.5 * std::pow(10.0, 0.25), 1e-12);
  calibration.SetFrequency(15e9);
  config = calibration.GetRFConfig(-100.0);
  EXPECT_EQ(config.gain, 0);
  EXPECT_EQ(config.atten, 9);
}

TEST(CalibrationLevelTest, SearchesAtTheStepAndInterpolatesTheLevel) {
  sim::qra::CalImageBuilder builder = qra_test::Qra50Defaults();
  for (int c = 0; c < 40; ++c) builder.AmplitudeEverywhere(c, 10.0f - c);  // falls with the row
  for (int t = 0; t < 6; ++t) builder.Amplitude(t, 101, 15, -7.0f);
  qra::Calibration calibration;
  Load(calibration, builder, QRA50);
  calibration.SetFrequency(1845e6);  // a quarter of the way from step 100 to 101
  // Row 15 (−5 dBm at step 100) is the weakest that reaches −5.5 dBm; between
  // the steps it gives lerp(−5, −7, 0.25) = −5.5 dBm at base scale 0.5.
  qra::RFLevelConfig config = calibration.GetRFConfig(-5.5);
  EXPECT_EQ(config.gain, 1);
  EXPECT_EQ(config.atten, 2);
  EXPECT_NEAR(config.scale, 0.5, 1e-12);

  // A level that is not a number in the image: the base scale, never NaN.
  for (int t = 0; t < 6; ++t) builder.Amplitude(t, 101, 15, kNaN);
  Load(calibration, builder, QRA50);
  config = calibration.GetRFConfig(-5.5);
  EXPECT_EQ(config.atten, 2);
  EXPECT_EQ(config.scale, 0.5);
}

TEST(CalibrationOffsetTest, NearestPointTruncatedAndSaturated) {
  sim::qra::CalImageBuilder builder = WithSlots(qra_test::Qra50Defaults());
  builder.IQOffset(2, 100, -3.7f, 2.9f).IQOffset(3, 101, 1e6f, kNaN);
  qra::Calibration calibration;
  Load(calibration, builder, QRA50);
  calibration.SetTemp(24.0f);        // slot 2, fraction 0.4
  calibration.SetFrequency(1849e6);  // step 100, fraction 0.45
  Cplx16s offset = calibration.GetIQOffset16sc(0);
  EXPECT_EQ(offset.re, -3);
  EXPECT_EQ(offset.im, 2);
  EXPECT_FLOAT_EQ(calibration.GetIQOffset32fc(0).re, -3.7f);
  calibration.SetTemp(25.0f);        // rounds up to slot 3
  calibration.SetFrequency(1850e6);  // and to step 101
  offset = calibration.GetIQOffset16sc(0);
  EXPECT_EQ(offset.re, 32767);
  EXPECT_EQ(offset.im, 0);

  // QRA80: the attenuator's offset is added, its index clamped.
  sim::qra::CalImageBuilder builder80 = WithSlots(qra_test::Qra80Defaults());
  builder80.IQOffset(5, 0, 10.5f, -20.25f).IQOffsetByAtten(0, 15, -1.0f, 0.5f);
  Load(calibration, builder80, QRA80);
  calibration.SetTemp(60.0f);
  calibration.SetFrequency(15e6);
  const Cplx32f sum = calibration.GetIQOffset32fc(99);
  EXPECT_EQ(sum.re, 9.5f);
  EXPECT_EQ(sum.im, -19.75f);
  offset = calibration.GetIQOffset16sc(15);
  EXPECT_EQ(offset.re, 9);
  EXPECT_EQ(offset.im, -19);
}

TEST(CalibrationBasebandTest, PointsEdgesAndExtrapolation) {
  sim::qra::CalImageBuilder builder = WithSlots(qra_test::Qra50Defaults());
  for (int k = 0; k < 33; ++k) {
    builder.ImbalanceAmplitude(1, 50, k, 1.0f + 0.01f * k).Flatness(1, 50, k, 1.0f - 0.01f * k);
  }
  qra::Calibration calibration;
  Load(calibration, builder, QRA50);
  calibration.SetTemp(10.0f);       // slot 1 exactly
  calibration.SetFrequency(840e6);  // step 50 exactly
  ASSERT_EQ(calibration.RfIndex(), 50);
  ASSERT_EQ(calibration.TempIndex(), 1);
  EXPECT_NEAR(calibration.GetImbalanceAmp(0.0), 1.16, 1e-6);          // point 16
  EXPECT_NEAR(calibration.GetImbalanceAmp(0.78125e6), 1.165, 1e-6);   // half-way
  EXPECT_NEAR(calibration.GetImbalanceAmp(-26e6), 1.0 - 0.64 * 0.01, 1e-6);  // extrapolated
  EXPECT_NEAR(calibration.GetImbalanceAmp(-30e6), 1.0, 1e-6);         // point 0
  EXPECT_NEAR(calibration.GetImbalanceAmp(30e6), 1.32, 1e-6);         // point 32
  EXPECT_EQ(calibration.GetAmplFlatness(20e6), calibration.GetAmplFlatness(16e6));
  EXPECT_EQ(calibration.GetAmplFlatness(-1e9), calibration.GetAmplFlatness(-16e6));
  EXPECT_NEAR(calibration.GetAmplFlatness(-16e6), 1.0 - 0.01 * 5.76, 1e-6);
  EXPECT_EQ(calibration.GetImbalancePhase(std::nan("")), 0.0);
}

// Σ taps: the filter's response at zero frequency.
std::complex<double> DcGain(const Cplx32f (&taps)[16]) {
  std::complex<double> sum = 0.0;
  for (const Cplx32f& t : taps) sum += std::complex<double>(t.re, t.im);
  return sum;
}

TEST(CalibrationFilterTest, DefaultImageGivesSixteenTimesThePrototype) {
  qra::Calibration calibration;
  Cplx32f a[16], b[16];
  double ampAvg = -1, phaseAvg = -1;
  calibration.GetImageRejectFilters(a, b, 40e6, ampAvg, phaseAvg);
  EXPECT_EQ(ampAvg, 1.0);
  EXPECT_EQ(phaseAvg, 0.0);
  Cplx64f prototype[16];
  DSP::GetLowpassFIRTaps_64fc(prototype, 16, 0.47f, DSP::WinHamming, true);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(a[i].re, 16 * prototype[i].re, 2e-5) << i;
    EXPECT_NEAR(a[i].im, 0.0, 2e-5) << i;
    EXPECT_EQ(a[i].re, b[i].re);
    EXPECT_EQ(a[i].im, b[i].im);
  }
}

TEST(CalibrationFilterTest, ImbalanceShapesTheTwoBranchesOppositely) {
  sim::qra::CalImageBuilder builder = qra_test::Qra50Defaults();
  for (int t = 0; t < 6; ++t) {
    for (int s = 0; s < 309; s += 1) {
      for (int k = 0; k < 33; ++k) builder.ImbalanceAmplitude(t, s, k, 1.21f).ImbalancePhase(t, s, k, 0.2f);
    }
  }
  qra::Calibration calibration;
  Load(calibration, builder, QRA50);
  calibration.SetFrequency(2.4e9);
  Cplx32f a[16], b[16];
  double ampAvg = 0, phaseAvg = 0;
  calibration.GetImageRejectFilters(a, b, 30e6, ampAvg, phaseAvg);
  EXPECT_NEAR(ampAvg, 1.21, 1e-6);
  EXPECT_NEAR(phaseAvg, 0.2, 1e-6);
  // I: divided by √1.21 and turned by +0.1 rad; Q: multiplied and turned back.
  EXPECT_LT(std::abs(DcGain(a) - std::polar(16.0 / 1.1, 0.1)), 1e-4);
  EXPECT_LT(std::abs(DcGain(b) - std::polar(16.0 * 1.1, -0.1)), 1e-4);
}

TEST(CalibrationFilterTest, UnusableImageValuesGiveTheNeutralFilters) {
  sim::qra::CalImageBuilder builder = qra_test::Qra50Defaults();
  for (int t = 0; t < 6; ++t) {
    for (int k = 0; k < 33; ++k) {
      builder.Flatness(t, 100, k, 0.0f).ImbalanceAmplitude(t, 100, k, k % 2 ? kNaN : 0.0f)
          .ImbalancePhase(t, 100, k, kNaN);
    }
  }
  qra::Calibration neutral, calibration;
  Load(calibration, builder, QRA50);
  calibration.SetFrequency(1840e6);  // step 100
  neutral.SetFrequency(1840e6);
  Cplx32f a[16], b[16], expectedA[16], expectedB[16];
  double ampAvg = 0, phaseAvg = 0, ampNeutral = 0, phaseNeutral = 0;
  calibration.GetImageRejectFilters(a, b, 50e6, ampAvg, phaseAvg);
  neutral.GetImageRejectFilters(expectedA, expectedB, 50e6, ampNeutral, phaseNeutral);
  EXPECT_EQ(ampAvg, 1.0);
  EXPECT_EQ(phaseAvg, 0.0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(a[i].re, expectedA[i].re) << i;
    EXPECT_EQ(b[i].im, expectedB[i].im) << i;
  }
}

TEST(CalibrationDacTest, TheLogGivesTheLastSettingAndItsFreeEntries) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint16_t>> entries;  // over the default log
    uint16_t setting;
    int available;
  };
  std::vector<std::pair<int, uint16_t>> full;
  for (int i = 0; i < 512; ++i) full.push_back({i, static_cast<uint16_t>(1000 + i)});
  const Case cases[] = {
      {"default", {}, 42654, 511},
      {"empty", {{0, 0xFFFF}}, 42000, 512},
      {"three written", {{1, 40000}, {2, 41000}}, 41000, 509},
      {"a gap", {{1, 0xFFFF}, {2, 43000}}, 42654, 510},  // free entries anywhere count
      {"full", full, 1511, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::qra::CalImageBuilder builder = qra_test::Qra80Defaults();
    for (const auto& [index, value] : c.entries) builder.DacEntry(index, value);
    qra::Calibration calibration;
    Load(calibration, builder, QRA80);
    EXPECT_EQ(calibration.GetDACSetting(), c.setting);
    EXPECT_EQ(calibration.DACWritesAvailable(), c.available);
    EXPECT_EQ(calibration.GetDACCountsPerPPM(), 4196);
  }
}

}  // namespace
}  // namespace qra_test
