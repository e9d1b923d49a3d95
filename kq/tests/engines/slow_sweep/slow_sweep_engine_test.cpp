// The slow sweep engine against a simulated unit: a tone at its frequency
// and calibrated level on both models, with and without image rejection,
// under either sample clock and through both capture paths; the detector;
// a failed capture; destruction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq/core/model/sampling.h"
#include "kq/engines/slow_sweep/slow_sweep_engine.h"
#include "kq/tests/engines/sweep_engine_fixture.h"
#include "kq/tests/engines/tone_checks.h"

namespace kq_test {
namespace {

class SlowSweepEngineTest : public SweepEngineFixture {
 protected:
  std::unique_ptr<kq::SlowSweepEngine> Build() {
    BuildSlowParts();
    return std::make_unique<kq::SlowSweepEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, video_.get(), &info_});
  }

  // The 'S' captures the unit was asked for, in 512-sample packets.
  std::vector<int> CapturePackets() {
    std::vector<int> packets;
    for (const Bytes& command : Commands()) {
      if (command.size() == 2 && command[0] == 'S') packets.push_back(command[1]);
    }
    return packets;
  }
  bool SentClockSwitch(int clock) {
    for (const Bytes& command : Commands()) {
      if (command == Bytes{'C', static_cast<std::uint8_t>(8 + clock)}) return true;
    }
    return false;
  }
};

struct SlowToneCase {
  const char* name;
  bool kq30;
  double center;
  double span;
  double toneOffset;  // from the centre, Hz
  double rbw;
  double vbw;
  bool reject;
  bool alternateClock;
  // The level worked by hand from the fixture's images (tone_levels.h), for
  // the cases that have one.
  double handWorkedDb = std::numeric_limits<double>::quiet_NaN();
};

void PrintTo(const SlowToneCase& c, std::ostream* os) { *os << c.name; }

class SlowSweepToneTest : public SlowSweepEngineTest, public ::testing::WithParamInterface<SlowToneCase> {};

// The tone at its frequency (within the engine's placement of a bin and a
// half) and at its level as the unit's calibration gives it (within the
// window's scalloping), through the float and the double getters.
TEST_P(SlowSweepToneTest, ToneAtItsFrequencyAndCalibratedLevel) {
  const SlowToneCase& c = GetParam();
  const double tone = c.center + c.toneOffset;
  kq::DeviceInterface& usb = c.kq30 ? OpenKQ30({{tone, kSweepToneAmplitude}}) : OpenKQ10({{tone, kSweepToneAmplitude}});
  ASSERT_EQ(settings_.SetCenterSpan(c.center, c.span), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(c.rbw, c.vbw, c.reject), kqNoError);
  ASSERT_EQ(settings_.SetGainAtten(kSweepToneAtten, kSweepToneGain, false), kqNoError);
  std::unique_ptr<kq::SlowSweepEngine> engine = Build();
  EXPECT_EQ(SentClockSwitch(1), c.alternateClock);

  const int n = info_.sweepLength;
  ASSERT_GT(n, 0);
  ASSERT_NEAR(info_.binSize, (c.alternateClock ? kq::kAlternateSampleRateHz : kq::kSampleRateHz) / fft_->fftSize, 1e-9);
  std::vector<double> lo(n), hi(n);
  int start = -1;
  int stop = -1;
  ASSERT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqNoError);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, n);
  std::vector<float> loF(n), hiF(n);
  ASSERT_EQ(engine->GetSweep(loF.data(), hiF.data()), kqNoError);

  // The unit's own clock is exact: the library reports its frequencies
  // through the calibrated timebase.
  const Peak peak = FindPeak(hi);
  // The secondary pass reads the tone on IF type 0.
  const double expected = SlowSweepToneLevel(corrections_, settings_.startFreq, tone, usb.AttenStepDb(), c.reject, 0);
  ExpectSlowSweepTone(peak, corrections_, tone, expected, info_.binSize, c.handWorkedDb);
  EXPECT_LE(lo[peak.index], hi[peak.index]);
  EXPECT_NEAR(hiF[static_cast<std::size_t>(FindPeak(hi).index)], peak.level, 1.0);
  // Far from the tone the trace is at the noise floor of the window.
  EXPECT_LT(hi[peak.index > n / 2 ? 0 : n - 1], expected - 40.0);
  EXPECT_EQ(settings_.attenInUse, kSweepToneAtten);
  EXPECT_EQ(settings_.gainInUse, kSweepToneGain);

  engine.reset();
  EXPECT_EQ(SentClockSwitch(0), c.alternateClock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowSweepToneTest,
    ::testing::Values(
        SlowToneCase{"KQ10", false, 100e6, 100e3, 10e3, 1e3, 1e3, false, false, kSlowKQ10HandWorkedDb},
        SlowToneCase{"KQ10Reject", false, 100e6, 100e3, -20e3, 1e3, 1e3, true, false},
        SlowToneCase{"KQ10AlternateClock", false, 140.05e6, 100e3, 15e3, 1e3, 1e3, false, true},
        SlowToneCase{"KQ10AlternateClockReject", false, 140.05e6, 100e3, 15e3, 1e3, 1e3, true, true},
        SlowToneCase{"KQ30", true, 2.4e9, 150e3, -40e3, 3e3, 3e3, false, false, kSlowKQ30HandWorkedDb},
        SlowToneCase{"KQ30Reject", true, 2.4e9, 150e3, 40e3, 3e3, 3e3, true, false},
        // A band whose first conversion inverts the spectrum.
        SlowToneCase{"KQ30Flipped", true, 6.2e9, 100e3, 25e3, 1e3, 1e3, false, false}),
    [](const ::testing::TestParamInfo<SlowToneCase>& info) { return std::string(info.param.name); });

// Captures up to 65536 samples come in one 'S' capture of the block
// length; longer ones as a stream ('T' ... '3').
TEST_F(SlowSweepEngineTest, LongCapturesStreamAndShortOnesComeWhole) {
  OpenKQ10({{300e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(300e6, 20e3), kqNoError);
  std::vector<double> lo(kq::DeviceInterface::kStreamPacketSamples * 16);
  std::vector<double> hi(lo.size());
  for (const double rbw : {1000.0, 100.0}) {
    SCOPED_TRACE(rbw);
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, rbw / 10.0, false), kqNoError);
    Unit().ClearFrames();
    std::unique_ptr<kq::SlowSweepEngine> engine = Build();
    ASSERT_EQ(video_->blockLength > 65536, rbw < 1000.0);
    ASSERT_LE(info_.sweepLength, static_cast<int>(lo.size()));
    engine->GetSweep(lo.data(), hi.data());
    engine.reset();
    bool streamed = false;
    for (const Bytes& command : Commands()) streamed = streamed || command == Bytes{'T'};
    const std::vector<int> packets = CapturePackets();
    if (video_->blockLength > 65536) {
      EXPECT_TRUE(streamed);
      EXPECT_TRUE(packets.empty());
    } else {
      EXPECT_FALSE(streamed);
      ASSERT_FALSE(packets.empty());
      EXPECT_EQ(packets.front() * 512, video_->blockLength);
    }
  }
}

// Two tones closer than the RBW beat: midway between them the frames of a
// block see the beat at different phases, which the minimum and maximum
// detector shows as a swing and the average detector as one value.
TEST_F(SlowSweepEngineTest, DetectorReachesTheTraces) {
  constexpr double kLow = 100e6;
  constexpr double kHigh = 100.001e6;
  OpenKQ10({{kLow, 0.05}, {kHigh, 0.05}});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 50e3), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(2e3, 2e3, false), kqNoError);
  for (const int detector : {0, 1}) {
    SCOPED_TRACE(detector);
    ASSERT_EQ(settings_.SetAcquisition(detector, 0), kqNoError);
    std::unique_ptr<kq::SlowSweepEngine> engine = Build();
    std::vector<double> lo(info_.sweepLength), hi(info_.sweepLength);
    ASSERT_EQ(engine->GetSweep(lo.data(), hi.data()), kqNoError);
    const double midway = corrections_.NativeToActualFreq((kLow + kHigh) / 2.0);
    const auto i = static_cast<std::size_t>(std::lround((midway - info_.startFreq) / info_.binSize));
    if (detector == 0) {
      EXPECT_GT(hi[i] - lo[i], 3.0);
    } else {
      EXPECT_DOUBLE_EQ(hi[i], lo[i]);
    }
  }
}

TEST_F(SlowSweepEngineTest, AutomaticLevelChoosesAndReportsGainAndAttenuation) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 100e3), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(1e3, 1e3, false), kqNoError);
  ASSERT_EQ(settings_.SetLevel(-40.0), kqNoError);  // automatic, low reference: preamplifier
  // No choice yet: each index the engine reports must be one it made.
  settings_.attenInUse = settings_.gainInUse = settings_.secondaryAttenInUse = settings_.secondaryGainInUse = -1;
  std::unique_ptr<kq::SlowSweepEngine> engine = Build();
  std::vector<double> lo(info_.sweepLength), hi(info_.sweepLength);
  ASSERT_EQ(engine->GetSweep(lo.data(), hi.data()), kqNoError);
  EXPECT_TRUE(settings_.preamp);
  EXPECT_GE(settings_.attenInUse, 0);
  EXPECT_GE(settings_.gainInUse, 0);
  EXPECT_GE(settings_.secondaryAttenInUse, 0);
  EXPECT_GE(settings_.secondaryGainInUse, 0);
}

// A failed capture: the waiting getter returns -11, every later one at
// once, the traces keep the last good sweep, and destruction is prompt.
TEST_F(SlowSweepEngineTest, FailedCaptureGivesUSBErrorFromThenOn) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 100e3), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(1e3, 1e3, false), kqNoError);
  std::unique_ptr<kq::SlowSweepEngine> engine = Build();
  const int n = info_.sweepLength;
  std::vector<double> lo(n), hi(n);
  ASSERT_EQ(engine->GetSweep(lo.data(), hi.data()), kqNoError);
  const Peak good = FindPeak(hi);

  Unit().LimitDataBytes(0);
  kqStatus status = kqNoError;
  for (int i = 0; i < 100 && status == kqNoError; ++i) status = engine->GetSweep(lo.data(), hi.data());
  EXPECT_EQ(status, kqUSBCommErr);
  EXPECT_NEAR(FindPeak(hi).level, good.level, 1.0);
  int start = 0;
  int stop = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqUSBCommErr);
    std::vector<float> loF(n), hiF(n);
    EXPECT_EQ(engine->GetSweep(loF.data(), hiF.data()), kqUSBCommErr);
  }
  engine.reset();
}

// The destructor lets a getter that another thread is in leave first.
TEST_F(SlowSweepEngineTest, DestructionWhileAGetterWaitsOnAnotherThread) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 100e3), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(1e3, 1e3, false), kqNoError);
  std::unique_ptr<kq::SlowSweepEngine> engine = Build();
  EXPECT_EQ(DestroyWhileGetSweepWaits<double>(engine, info_.sweepLength), kqNoError);
}

TEST_F(SlowSweepEngineTest, SweepTimeIs20Ms) {
  OpenKQ10({});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 100e3), kqNoError);
  std::unique_ptr<kq::SlowSweepEngine> engine = Build();
  int ms = 0;
  EXPECT_EQ(engine->GetSweepTime(&ms), kqNoError);
  EXPECT_EQ(ms, 20);
}

}  // namespace
}  // namespace kq_test
