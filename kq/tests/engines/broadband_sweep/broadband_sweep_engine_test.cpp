// The broadband engine on simulated KQ10 and KQ30 units whose detector sees
// the tones at their input: the segment plan, the tone's point and level as
// the unit's calibration converts its readings, the partial getters, a short
// reply, and destruction while a getter waits.

#include "kq/engines/broadband_sweep/broadband_sweep_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kq/tests/engines/broadband_sweep/broadband_engine_fixture.h"

namespace kq_test {
namespace {

struct BroadbandPlanCase {
  double startHz;
  double stopHz;
  int deviceType;
  int imageSteps;
  int firstStep;
  int totalSteps;
  int segments;
  int lastSegmentSteps;
  int points;
  int sweepLength;
};

TEST(BroadbandSweepPlan, SegmentsAndPointsForEachModel) {
  const BroadbandPlanCase cases[] = {
      // 200 MHz on type 3: 24 + 1 + 67 steps, two segments of 46.
      {200e6, 400e6, 3, 12, 164, 92, 2, 46, 68, 201},
      {200e6, 400e6, 4, 21, 137, 110, 2, 55, 68, 201},
      // The widest KQ30 plan: 200 MHz to 13 GHz on type 4.
      {200e6, 13e9, 4, 21, 137, 4310, 18, 4310 - 17 * 239, 4268, 12801},
      // The KQ10 models share the type-3 figures; the widest span.
      {200e6, 4.4e9, 2, 12, 164, 1425, 6, 1425 - 5 * 237, 1401, 4201},
      // Start rounded to the MHz; the first step from a start off the 3 MHz grid.
      {500.4e6, 800.6e6, 4, 21, 437, 144, 2, 72, 102, 302},
  };
  for (const BroadbandPlanCase& c : cases) {
    const kq::BroadbandSweepPlan plan = kq::PlanBroadbandSweep(c.startHz, c.stopHz, c.deviceType);
    SCOPED_TRACE(c.stopHz);
    EXPECT_EQ(plan.imageSteps, c.imageSteps);
    EXPECT_EQ(plan.firstStep, c.firstStep);
    EXPECT_EQ(plan.totalSteps, c.totalSteps);
    EXPECT_EQ(plan.segments, c.segments);
    EXPECT_EQ(plan.segmentSteps[plan.segments - 1], c.lastSegmentSteps);
    EXPECT_EQ(plan.points, c.points);
    EXPECT_EQ(plan.SweepLength(), c.sweepLength);
    int covered = 0;
    for (int i = 0; i < plan.segments; ++i) {
      EXPECT_EQ(plan.segmentFirstStep[i], plan.firstStep + 3 * covered) << "segments follow each other";
      covered += plan.segmentSteps[i];
    }
    EXPECT_EQ(covered, plan.totalSteps);
  }
}

constexpr double kStartHz = 500e6;
constexpr double kStopHz = 800e6;
// On the KQ30 point grid (start + 3k MHz) and the KQ10 bin grid.
constexpr double kToneHz = 650e6;
constexpr double kToneAmplitude = 0.5;
constexpr int kToneBin = 150;

class BroadbandEngineTest
    : public BasicBroadbandEngineFixture<KqLinkPolicy, kq::BroadbandSweepEngine, double> {
 protected:
  void Open(int model, std::vector<sim::kq::Tone> tones) {
    OpenSpan(model == 30, std::move(tones), kStartHz, kStopHz);
  }

  int PeakBin() const { return static_cast<int>(std::max_element(max_.begin(), max_.end()) - max_.begin()); }
};

TEST_F(BroadbandEngineTest, KQ30FillsTheTraceSegmentBySegmentWithTheToneAtItsCalibratedLevel) {
  Open(30, {{kToneHz, kToneAmplitude}});
  Build();
  EXPECT_EQ(info_.sweepLength, 301);
  EXPECT_DOUBLE_EQ(info_.startFreq, kStartHz);
  EXPECT_DOUBLE_EQ(info_.binSize, 1e6);
  EXPECT_EQ(info_.packetsPerStep, 1);
  const kq::BroadbandSweepPlan& plan = engine_->Plan();
  ASSERT_EQ(plan.segments, 2);

  // The first call requests a sweep and returns once its first segment is in.
  ASSERT_EQ(Partial(), kqNoError);
  const int firstPoints = plan.segmentSteps[0] - 2 * plan.imageSteps;
  EXPECT_GT(min_[3 * (firstPoints - 1)], -150.0);

  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_GT(min_.back(), -150.0) << "the second call returns with the whole sweep";
  // The tone is seen one IF above and one IF below: loud enough for the
  // low-gain path alone on both, so its point is what the model's calibration
  // makes of the low-gain reading. The point before it holds the noise
  // reading on the high-gain path.
  sim::kq::BroadbandDetector detector = Unit().Detector();
  auto reading = [&](bool highGain, double pointHz, std::vector<sim::kq::Tone> tones) {
    detector.highGain = highGain;
    return static_cast<int>(detector.Reading(detector.LevelDb(tones, pointHz + detector.IFHz())));
  };
  const std::vector<sim::kq::Tone> tone = {{kToneHz, kToneAmplitude}};
  ASSERT_GE(reading(true, kToneHz, tone), 700);
  kq::DeviceCorr& model = *corrections_.Model();
  EXPECT_NEAR(max_[kToneBin], 10.0 * std::log10(model.CalcBBAmp(kToneHz, 0, 11, reading(false, kToneHz, tone), false)),
              1e-6);
  const double before = kToneHz - 3e6;
  ASSERT_LT(reading(true, before, {}), 600);
  EXPECT_NEAR(max_[kToneBin - 3], 10.0 * std::log10(model.CalcBBAmp(before, 0, 41, reading(true, before, {}), false)),
              1e-6);
  // Bins between points interpolate a third of the way at a time.
  EXPECT_NEAR(max_[kToneBin + 1], (1.0 - 0.333333333) * max_[kToneBin] + 0.333333333 * max_[kToneBin + 3], 1e-9);
}

TEST_F(BroadbandEngineTest, KQ10MeasuresTheWholeSpanAtOnceWithTheToneAtItsCalibratedLevel) {
  Open(10, {{kToneHz, kToneAmplitude}});
  Build();
  ASSERT_EQ(info_.sweepLength, 301);
  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_NEAR(PeakBin(), kToneBin, 2);
  const sim::kq::BroadbandDetector detector = Unit().Detector();
  const int reading = detector.Reading(detector.LevelDb({{kToneHz, kToneAmplitude}}, kToneHz + detector.IFHz()));
  const double correction = corrections_.GetCorrectionAt(kToneHz, 0, 1, 1, 0.0, 1);
  EXPECT_NEAR(max_[kToneBin], reading * 0.13427734375 - 77.0 + correction, 1.0);
  const double floor = -77.0 + corrections_.GetCorrectionAt(kStartHz + 50e6, 0, 1, 1, 0.0, 1);
  EXPECT_NEAR(max_[50], floor, 1.0) << "no tone: the detector's lowest reading";
  // The bins nearest either end are left as combined, not smoothed, so the
  // whole trace is measured.
  EXPECT_GT(max_.front(), -150.0);
  EXPECT_GT(max_.back(), -150.0);
}

class BroadbandEachModelTest : public BroadbandEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(BroadbandEachModelTest, AShortReplyGivesAUsbErrorFromThenOn) {
  Open(GetParam(), {{kToneHz, kToneAmplitude}});
  Build();
  // The sweep's first segment comes back with 3 readings.
  Unit().ShortenReplies(6, 1);
  EXPECT_EQ(Partial(), kqUSBCommErr);
  EXPECT_EQ(Partial(), kqUSBCommErr) << "the fault has cleared, the flag stays";
  EXPECT_GT(max_[kToneBin], -150.0) << "data are still delivered";
  EXPECT_EQ(Partial(), kqUSBCommErr);
}

TEST_P(BroadbandEachModelTest, DestructionReleasesAGetterWaitingForAPublication) {
  Open(GetParam(), {});
  Build();
  // The full getter requests nothing: on a new engine it waits until the
  // engine stops.
  kqStatus status = kqUSBCommErr;
  std::thread getter([&] { status = engine_->GetSweep(min_.data(), max_.data()); });
  while (engine_->GettersInside() == 0) std::this_thread::yield();
  engine_.reset();
  getter.join();
  EXPECT_EQ(status, kqNoError);
  EXPECT_EQ(min_.front(), 0.0) << "nothing copied from a stopped engine";
}

TEST_P(BroadbandEachModelTest, AutomaticAttenuationFollowsTheReferenceLevel) {
  struct Case {
    double refLevel;
    int kq30Atten;
    int kq10Atten;
  };
  const Case cases[] = {{-30.0, 0, 0}, {-19.0, 0, 0}, {0.0, 2, 0}, {3.0, 3, 1}, {7.0, 3, 2}, {12.0, 3, 3}};
  Open(GetParam(), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refLevel);
    settings_.SetLevel(c.refLevel);
    settings_.refLevel = c.refLevel;
    ASSERT_LT(settings_.attenIndex, 0);
    Build();
    ASSERT_EQ(Partial(), kqNoError);
    const int expected = GetParam() == 30 ? c.kq30Atten : c.kq10Atten;
    EXPECT_EQ(settings_.attenInUse, expected);
    EXPECT_EQ(Unit().AttenIndex(), expected) << "the unit runs at it";
    if (GetParam() == 10) {
      EXPECT_EQ(settings_.preamp, c.refLevel <= -19.9);
    }
    engine_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(KQ10AndKQ30, BroadbandEachModelTest, ::testing::Values(10, 30));

}  // namespace
}  // namespace kq_test
