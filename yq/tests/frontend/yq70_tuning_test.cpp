// Where the front end ends up, seen from outside: the words YQ70Config emits
// for a sweep step or an I/Q centre go through the simulated unit's decoder,
// which knows only the register layouts, and must come out at the planned LO
// and tuned frequency.

#include "yq/core/frontend/yq70_tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "sim/yq/tuning_decoder.h"
#include "yq/core/frontend/yq70_config.h"

namespace yq_test {

namespace {

// The synthesizer registers a tuning block may write; a word outside this
// set means a value spilled out of its field into the address bits.
const std::set<uint32_t> kTuningRegisters = {0x00, 0x11, 0x14, 0x1F, 0x24, 0x2B, 0x2C, 0x2E, 0x4B, 0x4E};

struct Emitted {
  std::array<uint32_t, yq::YQ70Config::kMaxConfigureWords> words{};
  int count = 0;
  std::span<const uint32_t> Span() const { return {words.data(), static_cast<size_t>(count)}; }
};

Emitted Emit(double lo, double rf, int channel) {
  yq::YQ70Config config;
  Emitted e;
  e.count = config.Configure(e.words, lo, rf, 20, 15, channel);
  return e;
}

// Checks that every word of the block is one a tuning block writes.
void ExpectWellFormed(const Emitted& e, const std::string& what) {
  for (int i = 0; i < e.count; ++i) {
    const uint32_t w = e.words[static_cast<size_t>(i)];
    if (w >> 24 == 0x20) {
      EXPECT_TRUE(kTuningRegisters.count((w >> 16) & 0x7F)) << what << ": word 0x" << std::hex << w;
    }
  }
}

TEST(Yq70TuningGrid, LowFrequencyMapAndRegularSteps) {
  const yq::LOStep s1 = yq::GetLOStep(1);
  EXPECT_EQ(s1.loFreq, 61.44e6);
  EXPECT_EQ(s1.rfCentre, 23.04e6);
  EXPECT_EQ(s1.lowEdge, 0.0);
  EXPECT_EQ(s1.highEdge, 38.4e6);
  EXPECT_EQ(s1.firstBin, 0.125);
  EXPECT_EQ(s1.binCount, 0.625);
  const yq::LOStep s10 = yq::GetLOStep(10);
  EXPECT_EQ(s10.highEdge, 299.52e6);
  EXPECT_EQ(s10.binCount, 0.375);
  // Step 11 continues where step 10 ends less 23.04 MHz: the grid overlaps.
  const yq::LOStep s11 = yq::GetLOStep(11);
  EXPECT_DOUBLE_EQ(s11.loFreq, 337.92e6);
  EXPECT_DOUBLE_EQ(s11.rfCentre, 314.88e6);
  EXPECT_DOUBLE_EQ(s11.lowEdge, 299.52e6);
  EXPECT_DOUBLE_EQ(s11.highEdge, 330.24e6);
  EXPECT_EQ(s11.firstBin, 0.25);
  EXPECT_EQ(s11.binCount, 0.5);
  EXPECT_DOUBLE_EQ(yq::GetLOStep(489).highEdge, 15014.4e6);
  // Each step's range starts where the previous one ends.
  for (int step = 2; step <= yq::kLastSweepStep; ++step) {
    EXPECT_NEAR(yq::GetLOStep(step).lowEdge, yq::GetLOStep(step - 1).highEdge, 1e-3) << step;
  }
}

TEST(Yq70TuningIQ, ExamplesAndClamps) {
  struct Case {
    double centre;
    YqStatus status;
    int step;
    double lo, rf;
    int channel;
    double tuned;
    int correctionChannel;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {10e6, yqNoError, 1, 61.44e6, 23.04e6, 118, 9.6e6, 1},
      {1e9, yqNoError, 34, 1025.28e6, 1021.44e6, 26, 1000.32e6, 267},
      // The direct path takes every channel below 38.4 MHz, the top of its
      // band; the mixer's lowest band starts at the next channel.
      {26.8e6, yqNoError, 1, 61.44e6, 23.04e6, 100, 26.88e6, 1},
      {37.9e6, yqNoError, 1, 61.44e6, 23.04e6, 89, 37.44e6, 1},
      {37.92e6, yqNoError, 2, 61.44e6, 46.08e6, 24, 38.4e6, 16},
      // Where the step whose LO is at or above the LO channel belongs to the
      // band above the tuned centre, the step that holds the centre sets the
      // band: low-frequency rows 4 and 9, and the grid's steps at band edges.
      {100e6, yqNoError, 4, 126.72e6, 107.52e6, 28, 99.84e6, 33},
      {270e6, yqNoError, 9, 295.68e6, 261.12e6, 27, 269.76e6, 77},
      {570e6, yqNoError, 19, 595.2e6, 560.64e6, 26, 570.24e6, 155},
      {9e3, yqNoError, 1, 61.44e6, 23.04e6, 128, 0.0, 1},
      {-1e6, yqSettingClamped, 1, 61.44e6, 23.04e6, 128, 0.0, 1},
      {nan, yqSettingClamped, 1, 61.44e6, 23.04e6, 128, 0.0, 1},
      {15e9, yqNoError, 490, 15025.92e6, 15029.76e6, 27, 15000.0e6, 3913},
      {40e9, yqSettingClamped, 490, 15025.92e6, 15029.76e6, 27, 15000.0e6, 3913},
  };
  for (const Case& c : cases) {
    yq::IQTuning t{};
    EXPECT_EQ(yq::GetIQTuning(c.centre, t), c.status) << c.centre;
    EXPECT_EQ(t.step, c.step) << c.centre;
    EXPECT_DOUBLE_EQ(t.loFreq, c.lo) << c.centre;
    EXPECT_DOUBLE_EQ(t.rfFreq, c.rf) << c.centre;
    EXPECT_EQ(t.channel, c.channel) << c.centre;
    EXPECT_NEAR(t.tunedFreq, c.tuned, 1e-3) << c.centre;
    EXPECT_EQ(t.correctionChannel, c.correctionChannel) << c.centre;
  }
}

TEST(Yq70TuningRoundTrip, EverySweepStepDecodesToItsLOAndCentre) {
  for (int step = yq::kFirstSweepStep; step <= yq::kLastSweepStep; ++step) {
    const yq::LOStep s = yq::GetLOStep(step);
    const Emitted e = Emit(s.loFreq, s.rfCentre, yq::kSweepChannel);
    const std::string what = "step " + std::to_string(step);
    ExpectWellFormed(e, what);
    const sim::yq::DecodedTuning d = sim::yq::DecodeTuning(e.Span());
    ASSERT_TRUE(d.ok) << what << ": " << d.error;
    EXPECT_NEAR(d.loHz, s.loFreq, 1.0) << what;
    EXPECT_NEAR(d.tunedHz, s.rfCentre, 1.0) << what;
    EXPECT_EQ(d.mirrored, step == 1) << what;  // the direct path takes step 1 mirrored
    EXPECT_TRUE(d.vcoInCoreRange) << what << ": VCO " << d.vcoHz << " core " << d.vcoCore;
    EXPECT_GE(d.bandHighHz, s.rfCentre) << what;
    EXPECT_LE(d.bandLowHz, s.rfCentre) << what;
    EXPECT_EQ(d.attenCode, 15) << what;
    EXPECT_EQ(d.gain, 20) << what;
  }
}

// Every 960 kHz channel from 9 kHz to 15 GHz, and centres a little to either
// side of it: the band the unit decodes must pass the tuned centre, or the
// stream carries nothing of what was asked for.
TEST(Yq70TuningRoundTrip, EveryIQChannelIsTunedThroughABandThatPassesIt) {
  const int last = static_cast<int>(yq::kMaxFreq / yq::kChannelHz);
  for (int channel = 0; channel <= last; ++channel) {
    for (const double nudge : {-400e3, 0.0, 400e3}) {
      const double centre = std::clamp(channel * yq::kChannelHz + nudge, yq::kMinFreq, yq::kMaxFreq);
      yq::IQTuning t{};
      ASSERT_EQ(yq::GetIQTuning(centre, t), yqNoError) << centre;
      const sim::yq::DecodedTuning d = sim::yq::DecodeTuning(Emit(t.loFreq, t.rfFreq, t.channel).Span());
      ASSERT_TRUE(d.ok) << centre << ": " << d.error;
      ASSERT_NEAR(d.tunedHz, t.tunedFreq, 1.0) << centre;
      ASSERT_LE(d.bandLowHz, d.tunedHz) << centre << " Hz in band " << d.band;
      ASSERT_LT(d.tunedHz, d.bandHighHz) << centre << " Hz in band " << d.band;
    }
  }
}

TEST(Yq70TuningRoundTrip, RandomIQCentresDecodeToTheirTunedFrequency) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> linear(yq::kMinFreq, yq::kMaxFreq);
  std::uniform_real_distribution<double> decades(std::log10(yq::kMinFreq), std::log10(yq::kMaxFreq));
  std::uniform_real_distribution<double> outside(15e9, 1e12);
  for (int i = 0; i < 1000; ++i) {
    // Even draws cover the range evenly, odd draws evenly per decade so that
    // the direct path and the doubled bands get their share; every 50th lies
    // beyond the top and is clamped.
    double centre = i % 2 == 0 ? linear(random) : std::pow(10.0, decades(random));
    if (i % 50 == 49) centre = outside(random);
    yq::IQTuning t{};
    const YqStatus status = yq::GetIQTuning(centre, t);
    EXPECT_EQ(status, centre > yq::kMaxFreq ? yqSettingClamped : yqNoError) << centre;
    const double wanted = std::min(centre, yq::kMaxFreq);

    const Emitted e = Emit(t.loFreq, t.rfFreq, t.channel);
    const std::string what = "centre " + std::to_string(centre);
    ExpectWellFormed(e, what);
    const sim::yq::DecodedTuning d = sim::yq::DecodeTuning(e.Span());
    ASSERT_TRUE(d.ok) << what << ": " << d.error;
    EXPECT_NEAR(d.loHz, t.loFreq, 1.0) << what;
    EXPECT_NEAR(d.tunedHz, t.tunedFreq, 1.0) << what;
    EXPECT_LE(std::abs(d.tunedHz - wanted), 480e3 + 1.0) << what;  // the nearest 960 kHz channel
    EXPECT_FALSE(d.mirrored) << what;
    EXPECT_TRUE(d.vcoInCoreRange) << what << ": VCO " << d.vcoHz << " core " << d.vcoCore;
    EXPECT_GE(t.step, 1) << what;
    EXPECT_LE(t.step, 490) << what;
    EXPECT_LT(t.correctionChannel, 4000) << what;
  }
}

}  // namespace

}  // namespace yq_test
