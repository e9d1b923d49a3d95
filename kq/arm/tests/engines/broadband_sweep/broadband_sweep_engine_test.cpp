// The ARM build's broadband engine on a simulated KQ30 whose detector sees
// the tones at its input: the trace at -200 dBm until its segment is
// measured, the tone's bin at the level the unit's calibration gives its
// readings, the attenuator chosen from the reference level alone, a short
// reply, and destruction while a getter waits.

#include "kq/arm/engines/broadband_sweep/broadband_sweep_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kq/arm/tests/support/arm_engine_fixture.h"
#include "kq/tests/engines/broadband_sweep/broadband_engine_fixture.h"
#include "kq/tests/engines/call_on_thread.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"

namespace kqarm_test {
namespace {

constexpr double kStartHz = 500e6;
constexpr double kStopHz = 800e6;
// On the point grid (start + 3k MHz).
constexpr double kToneHz = 650e6;
constexpr double kToneAmplitude = 0.5;
constexpr int kToneBin = 150;
constexpr float kUnmeasured = -200.0f;

// The ARM device builds this engine for the KQ30 models only.
class ArmBroadbandTest
    : public kq_test::BasicBroadbandEngineFixture<ArmLinkPolicy, kqarm::BroadbandSweepEngine, float> {
 protected:
  void Open(std::vector<sim::kq::Tone> tones) { OpenSpan(true, std::move(tones), kStartHz, kStopHz); }
};

// Until a segment is measured its bins read exactly -200 dBm as floats. The
// unit answers the first segment and then nothing, and the worker's wait for
// the second segment's reply is held until the first publication is taken,
// so the getter sees the trace as the first segment left it.
TEST_F(ArmBroadbandTest, BinsReadMinus200UntilTheirSegmentIsMeasured) {
  Open({{kToneHz, kToneAmplitude}});
  Unit().AnswerReplies(2);
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;
  SetFtd2xxReadPauseHookForTesting([&](std::uint64_t) {
    int segments = 0;
    for (const Bytes& command : Commands()) segments += command.at(0) == 'B' ? 1 : 0;
    if (segments < 3) return;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return taken; });
  });
  Build();
  ASSERT_EQ(Partial(), kqNoError);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    taken = true;
  }
  changed.notify_all();
  // The worker goes (its unanswered read runs out) before the hook's state.
  engine_.reset();
  SetFtd2xxReadPauseHookForTesting({});

  const kq::BroadbandSweepPlan plan = kq::PlanBroadbandSweep(kStartHz, kStopHz, 4);
  const int firstPoints = plan.segmentSteps[0] - 2 * plan.imageSteps;
  for (int i = 0; i < 3 * (firstPoints - 1); ++i) ASSERT_GT(min_[i], -150.f) << i;
  for (int i = 3 * firstPoints; i < info_.sweepLength; ++i) ASSERT_EQ(min_[i], kUnmeasured) << i;
}

TEST_F(ArmBroadbandTest, TheToneShowsInItsBinAtItsCalibratedLevel) {
  Open({{kToneHz, kToneAmplitude}});
  Build();
  EXPECT_EQ(info_.sweepLength, 301);
  EXPECT_DOUBLE_EQ(info_.startFreq, kStartHz);
  EXPECT_DOUBLE_EQ(info_.binSize, 1e6);
  const kq::BroadbandSweepPlan& plan = engine_->Plan();
  ASSERT_EQ(plan.segments, 2);
  EXPECT_EQ(plan.imageSteps, 21) << "the type 4 image offset";

  // The first call returns with the first segment, the second with the whole
  // sweep.
  ASSERT_EQ(Partial(), kqNoError);
  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_GT(min_.back(), -150.f);
  // The synthetic calibration's floor varies across the span; the tone stands
  // well above the points beside it.
  EXPECT_GT(max_[kToneBin], max_[kToneBin - 3] + 5.f);
  EXPECT_GT(max_[kToneBin], max_[kToneBin + 3] + 5.f);
  // The tone's bin is what the model's calibration makes of the readings one
  // IF either side of it (the tone is loud enough for the low-gain path
  // alone), computed in double precision and kept as a float.
  sim::kq::BroadbandDetector detector = Unit().Detector();
  const std::vector<sim::kq::Tone> tone = {{kToneHz, kToneAmplitude}};
  detector.highGain = true;
  ASSERT_GE(detector.Reading(detector.LevelDb(tone, kToneHz + detector.IFHz())), 700);
  detector.highGain = false;
  const int low = detector.Reading(detector.LevelDb(tone, kToneHz + detector.IFHz()));
  const double expected = 10.0 * std::log10(corrections_.Model()->CalcBBAmp(kToneHz, 0, 11, low, false));
  EXPECT_FLOAT_EQ(max_[kToneBin], static_cast<float>(expected));

  // The double getter widens the same single-precision trace: its call
  // returns with the next sweep's first segment, the tone's point still
  // holding its value from this sweep.
  std::vector<double> wide(info_.sweepLength);
  int start = 0;
  int stop = 0;
  ASSERT_EQ(engine_->GetPartialSweep(wide.data(), wide.data(), &start, &stop), kqNoError);
  EXPECT_EQ(wide[kToneBin], static_cast<double>(max_[kToneBin]));
}

// Only the attenuator follows the reference level, ceil(0.1 ref + 1.9)
// within 0..3; nothing else is chosen or read (no temperature query), and
// the unit runs at it.
TEST_F(ArmBroadbandTest, AutomaticSettingChoosesTheAttenuatorFromTheReferenceLevelAlone) {
  struct Case {
    double refLevel;
    int atten;
  };
  const Case cases[] = {{5.0, 3}, {-5.0, 2}, {-10.0, 1}, {-30.0, 0}, {20.0, 3}};
  Open({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refLevel);
    settings_.SetLevel(c.refLevel);
    ASSERT_LT(settings_.attenIndex, 0);
    const bool preamp = settings_.preamp;
    Unit().ClearFrames();
    Build();
    ASSERT_EQ(Partial(), kqNoError);
    EXPECT_EQ(settings_.attenInUse, c.atten);
    EXPECT_EQ(Unit().AttenIndex(), c.atten);
    EXPECT_EQ(settings_.preamp, preamp);
    for (const auto& command : Commands()) ASSERT_NE(command.at(0), 'K') << "no temperature read";
    engine_.reset();
  }
}

TEST_F(ArmBroadbandTest, AShortReplyGivesAUsbErrorFromThenOn) {
  Open({{kToneHz, kToneAmplitude}});
  Build();
  // The sweep's first segment comes back with 3 readings.
  Unit().ShortenReplies(6, 1);
  EXPECT_EQ(Partial(), kqUSBCommErr);
  EXPECT_EQ(Partial(), kqUSBCommErr) << "the fault has cleared, the flag stays";
  EXPECT_GT(max_[kToneBin], -150.f) << "data are still delivered";
}

TEST_F(ArmBroadbandTest, DestructionReleasesAGetterWaitingForAPublication) {
  Open({});
  Build();
  // The full getter requests nothing: on a new engine it waits until the
  // engine stops.
  const kqStatus status = kq_test::DestroyWhileWaiting(
      engine_, [&](kqarm::BroadbandSweepEngine& engine) { return engine.GetSweep(min_.data(), max_.data()); });
  EXPECT_EQ(status, kqNoError);
  EXPECT_EQ(min_.front(), 0.f) << "nothing copied from a stopped engine";
}

}  // namespace
}  // namespace kqarm_test
