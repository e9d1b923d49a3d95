#include "wz/core/calibration/corrections_50c.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/wz/cal_image_builder.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

constexpr double kMHz50C = 1e6;

// RF tables whose value tells its coordinates: 100 dB a band, 0.5 dB a
// point, 1 dB a temperature, 10 dB a gain step, -10 dB an attenuation step.
// Scaled so that every value stays a level a unit can have (within 100 dB);
// a power of two keeps the arithmetic exact.
constexpr float kRfScale50C = 1.0f / 16.0f;

float Coordinates50C(const sim::wz::RfCell& c) {
  return kRfScale50C *
         (100.0f * c.table + 0.5f * c.point + 1.0f * c.temperature + 10.0f * c.gain - 10.0f * c.attenuation);
}

std::vector<uint8_t> Image50C(Model model, sim::wz::CalImageOptions options = {}) {
  options.model = model;
  return sim::wz::BuildCalibrationImage(options);
}

void PutFloat(std::vector<uint8_t>& image, size_t at, float value) { std::memcpy(image.data() + at, &value, 4); }

// Gain 2 and attenuation step 1, chosen by hand.
Settings50C Manual50C() {
  Settings50C settings;
  settings.gain = 2;
  settings.attenuation = 10.0;
  return settings;
}

TEST(Corrections50C, RfValuesInterpolateAcrossFrequencyAndTemperature) {
  sim::wz::CalImageOptions options;
  options.rfValue = Coordinates50C;
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2, options);
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(10.0, Manual50C(), SweepInfo{});  // halfway between 5 and 15 degrees: rows 0 and 1
  ASSERT_EQ(c.GetGain(0), 2);
  ASSERT_EQ(c.AttenIndex(), 1);

  // Band 0 is logarithmic from 9 kHz in 1/30 decade: point 2.5 halfway.
  EXPECT_NEAR(c.GetRFCorrection(0, 9e3 * std::pow(10.0, 2.5 / 30.0)), kRfScale50C * (1.25 + 10 + 0.5), 1e-4);
  // At 0 Hz and below the start the table's first point stands.
  EXPECT_NEAR(c.GetRFCorrection(0, 0.0), kRfScale50C * (10.5), 1e-6);
  EXPECT_NEAR(c.GetRFCorrection(0, -5.0), kRfScale50C * (10.5), 1e-6);
  // Beyond the top the last point, fully weighted.
  EXPECT_NEAR(c.GetRFCorrection(0, 27 * kMHz50C), kRfScale50C * (52 + 10.5), 1e-4);
  // Linear bands take the point below without interpolation: revision 2's
  // band 4 starts at 3160 MHz.
  EXPECT_NEAR(c.GetRFCorrection(4, (3160 + 20 * 7.6) * kMHz50C), kRfScale50C * (400 + 3.5 + 10.5), 1e-4);
  // Band 0 corrects at centre + offset alone.
  EXPECT_NEAR(c.GetSingleCorrection(0, 9e3, 9e3 * (std::pow(10.0, 1.0 / 30.0) - 1.0)), kRfScale50C * (0.5 + 10.5),
              1e-4);
}

TEST(Corrections50C, IfAndSlopePartsFollowTheirGrids) {
  std::vector<uint8_t> image = Image50C(Model::kWZ50C2);
  constexpr size_t kIfTable2 = 327276 + 2 * 18432;
  PutFloat(image, kIfTable2 + 190 * 4, 2.0f);
  PutFloat(image, kIfTable2 + 191 * 4, 4.0f);
  PutFloat(image, kIfTable2 + (384 + 190) * 4, 6.0f);
  PutFloat(image, kIfTable2 + (384 + 191) * 4, 8.0f);
  constexpr size_t kSlopeAt2GHz = 511596 + 100 * 6 * 4;  // temperature 0, grid point 100
  PutFloat(image, kSlopeAt2GHz, 1.0f);
  PutFloat(image, kSlopeAt2GHz + 4, 2.0f);
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));

  c.Configure(10.0, Manual50C(), SweepInfo{});
  EXPECT_NEAR(c.GetIFCorrection(2, -78125.0), -(0.5 * 2 + 0.5 * 6), 1e-6);  // point 190, weight 0
  EXPECT_NEAR(c.GetIFCorrection(2, -39062.5), -(0.5 * 3 + 0.5 * 7), 1e-6);  // halfway to 191

  c.Configure(5.0, Manual50C(), SweepInfo{});  // row 0 alone
  EXPECT_NEAR(c.GetSlopeCorrection(2000 * kMHz50C, 7.5 * kMHz50C), -(1.0 + 0.5 * 2.0), 1e-6);
}

TEST(Corrections50C, BandZeroVectorStartsAtZeroHertzWithoutALogarithmOfZero) {
  sim::wz::CalImageOptions options;
  options.rfValue = Coordinates50C;
  const std::vector<uint8_t> image = Image50C(Model::kWZ50D, options);
  Corrections50C c(3, 0);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(5.0, Manual50C(), SweepInfo{});
  SweepInfo sweep;
  sweep.fftSize = 64;
  sweep.sweepBand = 0;
  std::vector<double> out;
  c.BuildIFCorrectionArray(nullptr, &sweep, out);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_DOUBLE_EQ(out[0], kRfScale50C * 10.0);  // point 0 of row 0, gain 2, attenuation step 1
  for (double v : out) EXPECT_TRUE(std::isfinite(v));
}

TEST(Corrections50C, CorrectionArrayConvertsToAmplitudeForLinearScales) {
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2);  // default tables: 10 dB a gain step
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  Settings50C settings = Manual50C();
  c.Configure(5.0, settings, SweepInfo{});
  SweepInfo sweep;
  sweep.fftSize = 16;
  sweep.binSize = 1e3;
  sweep.patches.Append({4, 1, 0, 1000 * kMHz50C, 0.0, 0});
  sweep.patches.Append({4, 1, 0, 1020 * kMHz50C, 0.0, 0});
  settings.logScale = false;
  c.BuildCorrectionArray(&settings, &sweep, false);
  ASSERT_EQ(c.GetCorrectionArray().size(), 8u);
  for (double v : c.GetCorrectionArray()) EXPECT_NEAR(v, std::pow(10.0, 10.0 / 20.0), 1e-9);
  settings.uncorrected = true;
  c.BuildCorrectionArray(&settings, &sweep, false);
  for (double v : c.GetCorrectionArray()) EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(Corrections50C, TrackingGeneratorArrayCoversEachPatchFromTheSkipCount) {
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2);  // 10 dB a gain step, -10 dB an attenuation step
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(5.0, Manual50C(), SweepInfo{});
  Settings50C settings;
  SweepInfo sweep;
  sweep.sweepLength = 7;
  sweep.firstStepSkipCount = 1;
  sweep.patches.Append({4, 1, 0, 1000 * kMHz50C, 0.0, 0});
  sweep.patches.Append({4, 1, 0, 1020 * kMHz50C, 0.0, 0});
  sweep.patches.Append({4, 1, 0, 1040 * kMHz50C, 0.0, 0});  // beyond the sweep length
  c.BuildWZTGCorrectionArray(&settings, &sweep, 4, 3, 0);
  EXPECT_EQ(c.GetGain(0), 3);
  EXPECT_EQ(c.AttenIndex(), 0);
  ASSERT_EQ(c.GetCorrectionArray().size(), 7u);
  for (double v : c.GetCorrectionArray()) EXPECT_DOUBLE_EQ(v, 30.0);
  settings.logScale = false;
  sweep.sweepLength = 9;  // two values more than the patches give: 0 dB
  c.BuildWZTGCorrectionArray(&settings, &sweep, 3, 0, 1);
  const std::vector<double>& linear = c.GetCorrectionArray();
  ASSERT_EQ(linear.size(), 9u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(linear[i], std::pow(10.0, -10.0 / 20.0), 1e-12) << i;
  EXPECT_DOUBLE_EQ(linear[8], 1.0);
}

TEST(Corrections50C, WZ50DGainAndAttenuationFollowTheReferenceLevel) {
  const std::vector<uint8_t> image = Image50C(Model::kWZ50D);
  Corrections50C c(3, 0);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  struct Case {
    double ref;
    int gain;
    int atten;
  };
  for (const Case& k : {Case{-40, 3, 0}, Case{-30, 3, 0}, Case{-25, 2, 0}, Case{-24.9, 3, 1}, Case{-12, 3, 2},
                        Case{-1, 3, 3}, Case{0, 3, 3}, Case{5, 0, 2}, Case{5.1, 1, 3}, Case{20, 1, 3}}) {
    Settings50C settings;  // automatic gain and attenuation
    settings.referenceLevel = k.ref;
    c.Configure(30.0, settings, SweepInfo{});
    EXPECT_EQ(c.GetGain(0), k.gain) << k.ref;
    EXPECT_EQ(c.AttenIndex(), k.atten) << k.ref;
  }
}

TEST(Corrections50C, WZ50CSolverAndAttenuationCodes) {
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2);  // 10 dB a gain step, -10 dB an attenuation step
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  Settings50C settings;
  struct Case {
    double temperature;
    double ref;
    int gain;
    int atten;
  };
  for (const Case& k : {Case{20, -20, 3, 0},  // the most sensitive pair is 50 dB over the reference
                        Case{20, 22, 3, 0},   // 8 dB over: still above 7 dB
                        Case{20, 24, 1, 3},   // nothing 7 dB over: the least sensitive setting
                        // Around room temperature low levels follow the ladder.
                        Case{40, -50, 3, 0}, Case{40, -45, 2, 0}, Case{40, -30, 3, 2}, Case{40, -20, 3, 3}}) {
    settings.referenceLevel = k.ref;
    c.Configure(k.temperature, settings, SweepInfo{});
    EXPECT_EQ(c.GetGain(0), k.gain) << k.temperature << " " << k.ref;
    EXPECT_EQ(c.AttenIndex(), k.atten) << k.temperature << " " << k.ref;
  }
  settings = Manual50C();
  c.Configure(20, settings, SweepInfo{});
  EXPECT_EQ(c.GetAtten(0), 15);  // gain 2, step 1: half a step more
  settings.attenuation = 30;
  c.Configure(20, settings, SweepInfo{});
  EXPECT_EQ(c.GetAtten(0), 30);
  settings.gain = 3;
  settings.attenuation = 10;
  c.Configure(20, settings, SweepInfo{});
  EXPECT_EQ(c.GetAtten(0), 10);
}

TEST(Corrections50C, RoughGainRunListIsBoundedByTheCommand) {
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2);  // table B: 8 throughout
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  c.Configure(20, Manual50C(), SweepInfo{});  // gain 2: table B
  std::array<uint8_t, 256> out{};
  int pairs = 0;

  PatchInfo equal;
  for (int i = 0; i < 300; ++i) equal.Append({0, 1, 0, 1000 * kMHz50C, 0.0, 0});
  ASSERT_TRUE(c.GetRoughGainArray(out, equal, &pairs));
  ASSERT_EQ(pairs, 2);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[2], 45);
  EXPECT_EQ(out[3], 8);

  PatchInfo bands;  // a band change opens a run even at the same value
  bands.Append({0, 1, 0, 1000 * kMHz50C, 0.0, 0});
  bands.Append({0, 1, 0, 1020 * kMHz50C, 0.0, 0});
  bands.Append({0, 2, 0, 2000 * kMHz50C, 0.0, 0});
  ASSERT_TRUE(c.GetRoughGainArray(out, bands, &pairs));
  ASSERT_EQ(pairs, 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 1);

  PatchInfo alternating;  // 129 runs do not fit
  for (int i = 0; i < 129; ++i) alternating.Append({0, 1 + i % 2, 0, 1000 * kMHz50C, 0.0, 0});
  out.fill(0xAA);
  EXPECT_FALSE(c.GetRoughGainArray(std::span<uint8_t, 256>(out), alternating, &pairs));
  alternating = PatchInfo{};
  for (int i = 0; i < 128; ++i) alternating.Append({0, 1 + i % 2, 0, 1000 * kMHz50C, 0.0, 0});
  EXPECT_TRUE(c.GetRoughGainArray(out, alternating, &pairs));
  EXPECT_EQ(pairs, 128);
}

TEST(Corrections50C, UncalibratedImageKeepsTheDefaults) {
  sim::wz::CalImageOptions options;
  options.calibrated = false;
  for (Model model : {Model::kWZ50C1, Model::kWZ50D}) {
    const std::vector<uint8_t> image = Image50C(model, options);
    Corrections50C c(model == Model::kWZ50D ? 3 : 2, 1);
    EXPECT_FALSE(c.Initialize(image.data(), image.size()));
    for (uint8_t v : c.RoughGainTable(true)) ASSERT_EQ(v, 8);
    EXPECT_FLOAT_EQ(c.CalibrationTemperatures()[11], 115.0f);
  }
  const std::vector<uint8_t> image = Image50C(Model::kWZ50C2);
  EXPECT_FALSE(Corrections50C(2, 2).Initialize(image.data(), 1000));  // short image
}

TEST(Corrections50C, TriggerDelayThatIsNoIntegerGivesNone) {
  const struct {
    float stored;
    int32_t expected;
  } cases[] = {
      {86.5f, 87},
      {std::numeric_limits<float>::quiet_NaN(), 0},  // erased flash
      {3e9f, 0},
      {-3e9f, 0},
  };
  for (const auto& k : cases) {
    sim::wz::CalImageOptions options;
    options.triggerDelay = k.stored;
    const std::vector<uint8_t> image = Image50C(Model::kWZ50C2, options);
    Corrections50C c(2, 2);
    ASSERT_TRUE(c.Initialize(image.data(), image.size()));
    c.Configure(25.0, Manual50C(), SweepInfo{});
    EXPECT_EQ(c.GetTriggerDelay(1000 * kMHz50C), k.expected) << k.stored;
  }
}

TEST(Corrections50C, TimebaseAndTuningWordLists) {
  sim::wz::CalImageOptions options;
  options.oscillatorRatio = 1.000001;
  options.timebaseCorrections = {1.00001, 1.00002, 1.00003};
  std::vector<uint8_t> image = Image50C(Model::kWZ50C2, options);
  Corrections50C c(2, 2);
  ASSERT_TRUE(c.Initialize(image.data(), image.size()));
  EXPECT_DOUBLE_EQ(c.GetOscRatio(), 1.00003);
  EXPECT_EQ(c.AddTimebaseCorrection(1.00004), 601424 + 24);
  EXPECT_DOUBLE_EQ(c.GetOscRatio(), 1.00004);

  options.timebaseCorrections.clear();
  image = Image50C(Model::kWZ50C2, options);
  Corrections50C factory(2, 2);
  ASSERT_TRUE(factory.Initialize(image.data(), image.size()));
  EXPECT_DOUBLE_EQ(factory.GetOscRatio(), 1.000001);

  sim::wz::CalImageOptions d;
  d.tuningWords = {40000, 40001};
  image = Image50C(Model::kWZ50D, d);
  Corrections50C tuning(3, 0);
  ASSERT_TRUE(tuning.Initialize(image.data(), image.size()));
  EXPECT_EQ(tuning.GetTuningWordSlotsAvailable50D(), 254);
  for (int i = 0; i < 254; ++i) ASSERT_TRUE(tuning.AddTuningWord50D(static_cast<uint16_t>(i)));
  EXPECT_EQ(tuning.GetTuningWordSlotsAvailable50D(), 0);
  EXPECT_FALSE(tuning.AddTuningWord50D(7));
  EXPECT_EQ(tuning.GetWZ50DBaseTuningValue(), 40001);  // adding does not move the base word
}

}  // namespace
}  // namespace wz_test
