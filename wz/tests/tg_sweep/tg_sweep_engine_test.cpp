// The tracking-generator sweep engine driven directly, with a simulated
// accessory on its link and synthetic rows standing in for the analyzer's
// capture of the accessory's output through a device under test: the thru
// calibration states, the normalised response, the secondary pass standing
// in below the primary's noise, the peak search at the slice's edge and the
// points the accessory cannot reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "wz/core/data/data_block.h"
#include "wz/core/device/wz_device.h"
#include "wz/engines/tg_sweep/tg_sweep_engine.h"
#include "wz/tests/accessory/tg_fixture.h"

namespace wz_test {
namespace {

using wz::TGSweepEngine;

constexpr int kTgFft = 1024;
constexpr int kTgQ = kTgFft / 4;
constexpr int kBlocksPerPoint = 2;  // eight points a transfer pair
constexpr int kTgPoints = 16;
constexpr int kRowSamples = kBlocksPerPoint * wz::kSamplesPerBlock;
// The accessory's -30 dBm output as the analyzer sees it through a thru.
constexpr double kThruAmplitude = 2000.0;
// Generous: a loaded machine under a sanitizer must never reach it.
constexpr std::chrono::milliseconds kBound{60000};

// 16 points of 100 kHz inside one 20 MHz LO step around `centre`, with the
// tracking signal near the IF centre (no slice shift).
wz::SweepInfo TgSweepPlan(double centre) {
  wz::SweepInfo info;
  info.fftSize = kTgFft;
  info.blocksPerStep = kBlocksPerPoint;
  info.samplesPerStep = kRowSamples;
  info.stepCount = 1;
  info.sweepLength = kTgPoints;
  info.binSize = 100e3;
  info.firstStepSkipCount = 92;
  info.patches.Append({kTgQ, 1, 0, centre, 0.0, 0});
  return info;
}

wz::Settings50C Settings(bool secondPass, double start = 1e9) {
  wz::Settings50C settings;
  settings.rbwShape = 1;
  settings.vbw = 1e6;
  settings.videoUnits = wz::kUnitsPower;
  settings.detector = wz::kDetectorMinMax;
  settings.logScale = true;
  settings.tgSecondPass = secondPass;
  settings.tgWideBlend = false;
  settings.start = start;
  return settings;
}

class EngineSweepTgTest : public TgLinkTest {
 protected:
  void SetUp() override {
    TgLinkTest::SetUp();
    Attach(NarrowImage());
    Connect();
    pair_.assign(wz::kSamplesPerPair, 0);
  }

  void Build(const wz::Settings& settings, double centre = 1e9) {
    info_ = TgSweepPlan(centre);
    engine_ = std::make_unique<TGSweepEngine>(&info_, &settings, link_.get(), &calState_, true);
    engine_->Start();
  }

  void TearDown() override {
    engine_.reset();
    TgLinkTest::TearDown();
  }

  // Every point's row: the tracking signal at slice bin `bin`, `amplitude`
  // ADC units, over a small deterministic noise.
  void Feed(double amplitude, int bin) {
    uint32_t state = 777;
    for (int i = 0; i < wz::kSamplesPerPair; ++i) {
      const int t = i % kRowSamples;
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 30) - 1.5;
      const double tone = amplitude * std::cos(2 * std::numbers::pi * (kTgFft / 8 + bin) / kTgFft * t);
      pair_[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(tone + noise));
    }
    int block = 0;
    for (int p = 0; p < kTgPoints; p += wz::kBlocksPerPair / kBlocksPerPoint) {
      block = engine_->Store(pair_.data(), kBlocksPerPoint, block);
    }
  }

  // One fetch as the device runs it: the primary pass, the secondary pass
  // when configured (the accessory 20 dB louder), then the result.
  std::vector<double> Sweep(double response, bool secondPass, int bin = 100) {
    const double gain = std::pow(10.0, response / 20.0);
    engine_->InitiateSweep(0);
    Feed(kThruAmplitude * gain, bin);
    EXPECT_EQ(engine_->GetPrimaryData(kBound), wzNoError);
    if (secondPass) {
      engine_->InitiateSweep(1);
      Feed(kThruAmplitude * 10.0 * gain, bin);
      EXPECT_EQ(engine_->GetSecondaryData(kBound), wzNoError);
    }
    std::vector<double> out(kTgPoints);
    EXPECT_EQ(engine_->GetSweep(out.data(), static_cast<double*>(nullptr)), wzNoError);
    return out;
  }

  static void ExpectAll(const std::vector<double>& trace, double dB, double tolerance) {
    for (size_t i = 0; i < trace.size(); ++i) EXPECT_NEAR(trace[i], dB, tolerance) << "point " << i;
  }

  wz::SweepInfo info_;
  std::atomic<int32_t> calState_{wz::kTgCalCalibrated};
  std::unique_ptr<TGSweepEngine> engine_;
  std::vector<int16_t> pair_;
};

TEST_F(EngineSweepTgTest, ArmsTheAccessoryWithLevellingAndSweepFrames) {
  const wz::Settings50C settings = Settings(false);
  Build(settings);
  EXPECT_EQ(calState_.load(), wz::kTgCalNone);
  TakeFrames();
  engine_->InitiateSweep(0);
  const auto frames = TakeFrames();
  ASSERT_GE(frames.size(), 4u);
  // The image's flat tables ask for no attenuation: one run over every point.
  EXPECT_EQ(frames[0], (Bytes{'L', 0, 0, 0, kTgPoints + 1}));
  const size_t n = frames.size();
  EXPECT_EQ(frames[n - 3], (Bytes{'S', 0x00, 0xE1, 0xF5, 0x05}));  // 1 GHz in 10 Hz units
  EXPECT_EQ(frames[n - 2], (Bytes{'T', 0x10, 0x27, 0x00, 0x00}));  // 100 kHz
  EXPECT_EQ(frames[n - 1], (Bytes{'G', kTgPoints, 0}));
  Feed(kThruAmplitude, 100);
  EXPECT_EQ(engine_->GetPrimaryData(kBound), wzNoError);
}

// A thru stored as the reference reads 0 dB; a device 20 dB down reads
// -20 dB; with the tracking signal at the last bin of the slice too (the
// search around a remembered peak stays inside the slice).
TEST_F(EngineSweepTgTest, ThruReadsZeroAndAttenuatorReadsItsLoss) {
  for (const bool secondPass : {false, true}) {
    for (const int bin : {100, kTgQ - 1}) {
      SCOPED_TRACE(::testing::Message() << "second pass " << secondPass << ", bin " << bin);
      const wz::Settings50C settings = Settings(secondPass);
      Build(settings);
      calState_ = wz::kTgCalFirstThruRequested;
      Sweep(0.0, secondPass, bin);
      EXPECT_EQ(calState_.load(), wz::kTgCalFirstThruStored);
      ExpectAll(Sweep(0.0, secondPass, bin), 0.0, 0.2);
      ExpectAll(Sweep(-20.0, secondPass, bin), -20.0, 0.3);
      engine_.reset();
    }
  }
}

// On a linear scale the same sweeps read the device's voltage ratio, never
// a magnitude divided by a level in dBm.
TEST_F(EngineSweepTgTest, LinearScaleReadsTheVoltageRatio) {
  wz::Settings50C settings = Settings(false);
  settings.logScale = false;
  Build(settings);
  calState_ = wz::kTgCalFirstThruRequested;
  Sweep(0.0, false);
  ExpectAll(Sweep(0.0, false), 1.0, 0.03);
  ExpectAll(Sweep(-20.0, false), 0.1, 0.004);
}

// The first thru makes the primary level the thru's own reading and the
// secondary level 20 dB above; the second thru ends calibrated.
TEST_F(EngineSweepTgTest, ThruCalibrationStates) {
  const wz::Settings50C settings = Settings(true);
  Build(settings);
  calState_ = wz::kTgCalFirstThruRequested;
  engine_->InitiateSweep(0);
  EXPECT_EQ(calState_.load(), wz::kTgCalFirstThruStoring);
  Feed(kThruAmplitude, 100);
  ASSERT_EQ(engine_->GetPrimaryData(kBound), wzNoError);
  EXPECT_EQ(calState_.load(), wz::kTgCalFirstThruStored);
  const double reference = engine_->PrimaryLevel(0);
  EXPECT_NE(reference, TGSweepEngine::kPrimaryLevel);
  for (int p = 0; p < kTgPoints; ++p) {
    EXPECT_NEAR(engine_->PrimaryLevel(p), reference, 0.2);
    EXPECT_DOUBLE_EQ(engine_->SecondaryLevel(p), engine_->PrimaryLevel(p) + 20.0);
  }

  calState_ = wz::kTgCalSecondThruRequested;
  engine_->InitiateSweep(0);
  EXPECT_EQ(calState_.load(), wz::kTgCalSecondThruStored);
  Feed(kThruAmplitude, 100);
  ASSERT_EQ(engine_->GetPrimaryData(kBound), wzNoError);
  engine_->InitiateSweep(1);
  Feed(kThruAmplitude * 10.0, 100);
  ASSERT_EQ(engine_->GetSecondaryData(kBound), wzNoError);
  std::vector<float> out(kTgPoints);
  ASSERT_EQ(engine_->GetSweep(out.data(), static_cast<float*>(nullptr)), wzNoError);
  EXPECT_EQ(calState_.load(), wz::kTgCalCalibrated);
  // The primary level stays the first thru's.
  EXPECT_DOUBLE_EQ(engine_->PrimaryLevel(0), reference);
}

// Where the primary reading lies far below the threshold the secondary
// pass's reading stands in; without the second pass the primary stands.
// The secondary rows here are as weak as the primary ones, so the
// secondary reads 20 dB lower and shows which pass was taken.
TEST_F(EngineSweepTgTest, SecondPassStandsInBelowThePrimaryNoise) {
  for (const bool secondPass : {false, true}) {
    SCOPED_TRACE(secondPass);
    const wz::Settings50C settings = Settings(secondPass);
    Build(settings);
    calState_ = wz::kTgCalFirstThruRequested;
    Sweep(0.0, true);
    // Threshold -55 dB below the reference reading of the middle point.
    const double threshold = -55.0 - engine_->PrimaryLevel(kTgPoints / 2);
    const double response = threshold - 15.0;
    ASSERT_GT(response, -60.0) << "the primary must stay measurable";
    engine_->InitiateSweep(0);
    Feed(kThruAmplitude * std::pow(10.0, response / 20.0), 100);
    ASSERT_EQ(engine_->GetPrimaryData(kBound), wzNoError);
    if (secondPass) {
      engine_->InitiateSweep(1);
      Feed(kThruAmplitude * std::pow(10.0, response / 20.0), 100);
      ASSERT_EQ(engine_->GetSecondaryData(kBound), wzNoError);
    }
    std::vector<double> out(kTgPoints);
    ASSERT_EQ(engine_->GetSweep(out.data(), out.data()), wzNoError);
    ExpectAll(out, secondPass ? response - 20.0 : response, 1.0);
    engine_.reset();
  }
}

// Above the narrow accessory's range every point reads -200 without the
// worker touching it.
TEST_F(EngineSweepTgTest, PointsBeyondTheAccessoryReadNoSignal) {
  const wz::Settings50C settings = Settings(false, 4.5e9);
  Build(settings, 4.5e9);
  ExpectAll(Sweep(0.0, false), -200.0, 0.0);
}

// A stop wakes a caller waiting for a pass that never gets its rows.
TEST_F(EngineSweepTgTest, StopWakesAWaitingPass) {
  const wz::Settings50C settings = Settings(false);
  Build(settings);
  engine_->InitiateSweep(0);
  std::thread stopper([this] { engine_->Stop(); });
  EXPECT_EQ(engine_->GetPrimaryData(kBound), wzDeviceNotConfiguredErr);
  stopper.join();
}

// A capture that delivers no rows (the unit sends nothing back) ends the
// pass with a transfer time-out instead of hanging the caller.
TEST_F(EngineSweepTgTest, PassWithoutDataEndsAtItsBound) {
  const wz::Settings50C settings = Settings(false);
  Build(settings);
  engine_->InitiateSweep(0);
  EXPECT_EQ(engine_->GetPrimaryData(std::chrono::milliseconds(20)), wzUSBTimeoutErr);
  // Rows that come in part are not enough either.
  engine_->InitiateSweep(0);
  engine_->Store(pair_.data(), kBlocksPerPoint, 0);
  EXPECT_EQ(engine_->GetPrimaryData(std::chrono::milliseconds(20)), wzUSBTimeoutErr);
}

}  // namespace
}  // namespace wz_test
