#include "wz/core/calibration/corrections_50a.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/wz/cal_image_builder.h"

namespace wz_test {
using namespace wz;
namespace {

constexpr double kMHz50A = 1e6;

std::vector<uint8_t> Image50A(sim::wz::CalImageOptions options = {}) {
  options.model = sim::wz::Model::kWZ50A;
  return sim::wz::BuildCalibrationImage(options);
}

// 100 dB a table, 0.5 dB a point, 1 dB a temperature, 10 dB a gain step,
// -10 dB an attenuation step.
// Scaled so that every value stays a level a unit can have (within 100 dB);
// a power of two keeps the arithmetic exact.
constexpr float kRfScale50A = 1.0f / 16.0f;

float Coordinates50A(const sim::wz::RfCell& c) {
  return kRfScale50A *
         (100.0f * c.table + 0.5f * c.point + 1.0f * c.temperature + 10.0f * c.gain - 10.0f * c.attenuation);
}

Settings50A Manual50A(int gain, double attenuation) {
  Settings50A settings;
  settings.gain = gain;
  settings.attenuation = attenuation;
  return settings;
}

TEST(Corrections50A, UncalibratedImageLeavesZeroTablesAndDefaultTemperatures) {
  sim::wz::CalImageOptions options;
  options.calibrated = false;
  std::vector<uint8_t> image = Image50A(options);
  Corrections50A c;
  EXPECT_FALSE(c.Initialize(image.data(), image.size()));
  for (int t = 0; t < 8; ++t) EXPECT_FLOAT_EQ(c.CalibrationTemperatures()[t], 15.0f + 10.0f * t);
  c.Configure(20.0, Manual50A(2, 20), SweepInfo{});
  EXPECT_DOUBLE_EQ(c.GetSingleCorrection(2, 1000 * kMHz50A, 0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(c.GetOscRatio(), 1.0);

  image = Image50A();
  EXPECT_FALSE(c.Initialize(image.data(), 1000));  // short image
}

TEST(Corrections50A, TriggerDelaysOutsideTheirRangeGiveTheDefaults) {
  sim::wz::CalImageOptions options;
  options.triggerDelay = 50.0f;
  std::vector<uint8_t> image = Image50A(options);
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(15.0, Manual50A(0, 0), SweepInfo{});
  EXPECT_EQ(c.GetTriggerDelay(100 * kMHz50A), 86);   // hardware band 0: 86.45
  EXPECT_EQ(c.GetTriggerDelay(2000 * kMHz50A), 88);  // hardware band 1: 88.44

  options.triggerDelay = 90.6f;
  image = Image50A(options);
  Corrections50A stored;
  ASSERT_TRUE(stored.Initialize(image.data(), image.size()));
  stored.Configure(15.0, Manual50A(0, 0), SweepInfo{});
  EXPECT_EQ(stored.GetTriggerDelay(5000 * kMHz50A), 91);
}

TEST(Corrections50A, TemperaturePairs) {
  const std::vector<uint8_t> image = Image50A();
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  struct Case {
    double temperature;
    int index;
    float fraction;
  };
  for (const Case& k : {Case{0, 0, 0.0f}, Case{15, 0, 0.0f}, Case{20, 0, 0.5f}, Case{72.5, 5, 0.75f},
                        Case{75, 6, 1.0f}, Case{200, 6, 1.0f}}) {
    c.Configure(k.temperature, Manual50A(0, 0), SweepInfo{});
    EXPECT_EQ(c.TemperatureIndex(), k.index) << k.temperature;
    EXPECT_FLOAT_EQ(c.TemperatureFraction(), k.fraction) << k.temperature;
  }
}

TEST(Corrections50A, SingleCorrectionInterpolatesTheRfTables) {
  sim::wz::CalImageOptions options;
  options.rfValue = Coordinates50A;
  const std::vector<uint8_t> image = Image50A(options);
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(20.0, Manual50A(2, 20), SweepInfo{});  // rows 0 and 1 half each; gain and attenuation cancel
  for (int band = 0; band < 5; ++band) {
    EXPECT_EQ(c.GetGain(band), 2);
    EXPECT_EQ(c.GetAtten(band), 20);
  }
  // Table 2 (20 MHz steps of 10 MHz): halfway between points 8 and 9.
  EXPECT_NEAR(c.GetSingleCorrection(0, 100 * kMHz50A, 5 * kMHz50A, 0.0), kRfScale50A * (200 + 4.25 + 0.5), 1e-4);
  // Beyond a table's end the last two points extrapolate: table 5 ends at 6.4 GHz.
  EXPECT_NEAR(c.GetSingleCorrection(4, 6410 * kMHz50A, 0.0, 0.0), kRfScale50A * (500 + 0.5 * 160 + 0.5), 1e-3);
  // Table 0 is logarithmic from 10 kHz, 20 points a decade.
  EXPECT_NEAR(c.GetSingleCorrection(0, 10e3 * std::pow(10.0, 2.5 / 20.0), 0.0, 0.0), kRfScale50A * (1.25 + 0.5), 1e-4);
  // Below 10 kHz, and at 0 Hz where there is no logarithm, point 0 stands.
  EXPECT_NEAR(c.GetSingleCorrection(0, 5e3, 0.0, 0.0), kRfScale50A * (0.5), 1e-6);
  EXPECT_NEAR(c.GetSingleCorrection(0, 0.0, 0.0, 0.0), kRfScale50A * (0.5), 1e-6);
}

TEST(Corrections50A, IfPartSubtractsTheSelfCalibration) {
  const std::vector<uint8_t> image = Image50A();  // IF tables 0 dB
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  std::vector<double> constants(576);
  for (size_t i = 0; i < constants.size(); ++i) constants[i] = 0.1 * static_cast<double>(i);
  c.SetSelfCalConstants(constants.data());
  c.Configure(20.0, Manual50A(0, 0), SweepInfo{});
  EXPECT_NEAR(c.GetIFCorrection(0, -11.25e6 + 2.5 * 39062.5, 0.0), -0.25, 1e-9);
  c.ClearSelfCalConstants();
  EXPECT_DOUBLE_EQ(c.GetIFCorrection(0, 0.0, 0.0), 0.0);
}

TEST(Corrections50A, AutomaticChoiceAndNeighbourRules) {
  // Bands 3 and 4 (tables 4 and 5) read -5, 5 and 5 dB at gains 3, 2 and 1;
  // everything else reads 0 dB.
  sim::wz::CalImageOptions options;
  options.rfValue = [](const sim::wz::RfCell& c) {
    if (c.table < 4) return 0.0f;
    constexpr float kByGain[] = {-50.0f, 5.0f, 5.0f, -5.0f};
    return kByGain[c.gain];
  };
  const std::vector<uint8_t> image = Image50A(options);
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  Settings50A settings;  // automatic gain and attenuation
  settings.referenceLevel = -10.0;
  c.Configure(20.0, settings, SweepInfo{});
  for (int band = 0; band < 3; ++band) {
    EXPECT_EQ(c.GetGain(band), 0) << band;
    EXPECT_EQ(c.GetAttenIndex(band), 0) << band;
  }
  // Band 3 needs 10 dB more before gain 2: gain 1 at low reference levels.
  EXPECT_EQ(c.GetGain(3), 1);
  EXPECT_EQ(c.GetAttenIndex(3), 0);
  // Band 4 takes gain 2, and one attenuation step since band 3 runs gain 1
  // without attenuation.
  EXPECT_EQ(c.GetGain(4), 2);
  EXPECT_EQ(c.GetAttenIndex(4), 1);

  // A manual gain with automatic attenuation: both are chosen.
  settings.gain = 0;
  c.Configure(20.0, settings, SweepInfo{});
  EXPECT_EQ(c.GetGain(4), 2);
}

TEST(Corrections50A, TrackingGeneratorArrayStaysInsideTheIFTables) {
  sim::wz::CalImageOptions options;
  options.rfValue = Coordinates50A;
  const std::vector<uint8_t> image = Image50A(options);
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(15.0, Manual50A(0, 0), SweepInfo{});  // row 0 alone
  Settings50A settings;
  SweepInfo sweep;
  sweep.sweepLength = 200;
  sweep.patches.Append({200, 0, 0, 1000 * kMHz50A, 0.0, 0});
  c.BuildWZTGCorrectionArray(&settings, &sweep, 200, 2, 2);  // gain and attenuation cancel
  const auto rf = [](double f) { return kRfScale50A * (200 + 0.5 * (f - 20 * kMHz50A) / (10 * kMHz50A)); };
  // The first bin lies 9.95 MHz below the centre: held at 9.9 MHz.
  EXPECT_NEAR(c.GetCorrectionArray()[0], rf(990.1 * kMHz50A), 1e-4);
  EXPECT_NEAR(c.GetCorrectionArray()[100], rf(1000.05 * kMHz50A), 1e-4);
  EXPECT_NEAR(c.GetCorrectionArray()[199], rf(1009.9 * kMHz50A), 1e-4);
  EXPECT_EQ(c.GetAtten(3), 20);
}

TEST(Corrections50A, LinearScaleTurnsDecibelsIntoAmplitudes) {
  const std::vector<uint8_t> image = Image50A();  // 10 dB a gain step
  Corrections50A c;
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  Settings50A settings = Manual50A(0, 0);
  settings.logScale = false;
  c.Configure(20.0, settings, SweepInfo{});
  SweepInfo sweep;
  sweep.sweepLength = 5;
  sweep.sweepBand = 2;
  c.BuildCorrectionArray(&settings, &sweep, true);
  ASSERT_EQ(c.GetCorrectionArray().size(), 5u);
  for (double v : c.GetCorrectionArray()) EXPECT_DOUBLE_EQ(v, 1.0);  // 0 dB
  settings = Manual50A(1, 0);
  settings.logScale = false;
  c.Configure(20.0, settings, SweepInfo{});
  c.BuildCorrectionArray(&settings, &sweep, true);
  EXPECT_NEAR(c.GetCorrectionArray()[0], std::sqrt(10.0), 1e-9);
}

}  // namespace
}  // namespace wz_test
