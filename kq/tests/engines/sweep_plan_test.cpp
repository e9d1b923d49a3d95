// Which sweep engine a sweep gets, the RBW it runs with, and the video
// processor's ratio and block.

#include "kq/engines/sweep_plan.h"

#include <gtest/gtest.h>

#include "kq/engines/shared/rbw_fft.h"

namespace kq_test {
namespace {

using kq::EngineKind;

struct ChoiceCase {
  const char* name;
  int type;
  double start;
  double stop;
  double rbw;
  bool reject;
  EngineKind kind;
  double engineRbw;
  bool clamped;
};

kq::Settings SweepSettings(const ChoiceCase& c) {
  kq::Settings s;
  s.SetDeviceType(c.type);
  s.startFreq = c.start;
  s.stopFreq = c.stop;
  s.span = c.stop - c.start;
  s.centerFreq = (c.start + c.stop) / 2;
  s.rbw = c.rbw;
  s.reject = c.reject;
  return s;
}

TEST(SweepEngineChoice, FollowsRbwSpanStartAndModel) {
  const ChoiceCase cases[] = {
      {"wide RBW over 250 MHz from 200 MHz", 2, 200e6, 450e6, 500e3, false, EngineKind::kBroadband, 500e3, false},
      {"broadband on any model", 3, 200e6, 400e6, 1e6, false, EngineKind::kBroadband, 1e6, false},
      {"start just below 200 MHz", 2, 199.9e6, 450e6, 500e3, false, EngineKind::kFast, 250e3, true},
      {"broadband span short of 200 MHz", 2, 300e6, 499.9e6, 500e3, false, EngineKind::kFast, 250e3, true},
      {"narrow span", 2, 1e9, 1e9 + 150e3, 180e3, false, EngineKind::kSlow, 120e3, true},
      {"narrow span, RBW in range", 2, 1e9, 1e9 + 200.9e3, 1e3, false, EngineKind::kSlow, 1e3, false},
      {"201 kHz is not narrow", 2, 1e9, 1e9 + 201e3, 1e3, false, EngineKind::kMidrange, 1e3, false},
      {"1 MHz span", 2, 1e9, 1.001e9, 1e3, false, EngineKind::kMidrange, 1e3, false},
      {"midrange RBW floor", 2, 1e9, 1.001e9, 10.0, false, EngineKind::kMidrange, 30.0, true},
      {"type 1 always fast", 1, 1e9, 1.001e9, 1e3, false, EngineKind::kFast, 6.5e3, true},
      {"type 1 narrow span still slow", 1, 1e9, 1e9 + 100e3, 1e3, false, EngineKind::kSlow, 1e3, false},
      {"type 3 above 4 GHz", 3, 4.5e9, 4.501e9, 10e3, false, EngineKind::kFast, 10e3, false},
      {"type 3 below 4 GHz", 3, 3e9, 3.001e9, 10e3, false, EngineKind::kMidrange, 10e3, false},
      {"type 4 above 4 GHz", 4, 4.5e9, 4.501e9, 10e3, false, EngineKind::kMidrange, 10e3, false},
      {"99 MHz span", 2, 1e9, 1.099e9, 1e3, false, EngineKind::kFast, 6.5e3, true},
      {"reject below 16 MHz", 2, 10e6, 11e6, 10e3, true, EngineKind::kFast, 10e3, false},
      {"reject from 16 MHz", 2, 16e6, 17e6, 10e3, true, EngineKind::kMidrange, 10e3, false},
      {"no reject at 10 MHz", 2, 10e6, 11e6, 10e3, false, EngineKind::kMidrange, 10e3, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const kq::SweepChoice choice = kq::ChooseSweepEngine(SweepSettings(c), c.type);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_DOUBLE_EQ(choice.rbw, c.engineRbw);
    EXPECT_EQ(choice.rbwClamped, c.clamped);
  }
}

// Every RBW the setter takes gives a narrow span a slow sweep within the
// plan bound: one whose transform would pass 4 Mi points is raised to the
// narrowest that 4 Mi give, and the VBW with it, so that the sweep
// averages the frames asked for; an RBW just finer would need 8 Mi points.
TEST(SweepEngineChoice, SlowRbwIsRaisedToWhatItsTransformHolds) {
  constexpr int kLongest = 1 << 22;
  struct Case {
    int shape;  // 1: FIR window; 2: confined Gaussian
    double rbw, vbw;
    bool clamped;
  };
  const Case cases[] = {
      {1, 0.1, 0.1, true}, {1, 0.3, 0.3, true}, {1, 0.2, 0.2, true}, {1, 0.4, 0.4, false},
      {2, 0.1, 0.1, true}, {2, 0.6, 0.6, true}, {2, 0.7, 0.7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", RBW " << c.rbw << ", VBW " << c.vbw);
    kq::Settings s = SweepSettings({"", 2, 1e9, 1e9 + 1.0, c.rbw, false, EngineKind::kSlow, 0.0, false});
    s.vbw = c.vbw;
    s.rbwShape = c.shape;
    const kq::SweepChoice choice = kq::ChooseSweepEngine(s, 2);
    ASSERT_EQ(choice.kind, EngineKind::kSlow);
    EXPECT_EQ(choice.rbwClamped, c.clamped);
    const int n = kq::FFT::LengthFor(choice.rbw, c.shape, kq::kSampleRateHz);
    EXPECT_LE(n, kLongest);
    if (c.clamped) {
      EXPECT_EQ(kq::FFT::LengthFor(choice.rbw * 0.999, c.shape, kq::kSampleRateHz), 2 * kLongest)
          << "about the narrowest RBW of 4 Mi points";
    }
    EXPECT_NEAR(choice.rbw / choice.vbw, c.rbw / c.vbw, 1e-9);
    const kq::VideoPlan video = kq::PlanVideo(choice.kind, choice.rbw, choice.vbw, n);
    EXPECT_TRUE(kq::SweepPlanFits(s, choice.kind, n, video.blockLength));
  }
}

TEST(SweepVideoPlan, RatioCapAndBlock) {
  struct Case {
    const char* name;
    EngineKind kind;
    double rbw, vbw;
    int n;
    int ratio;
    bool capped;
    int block;
    bool skip256;
  };
  const Case cases[] = {
      {"fast ratio 1000 capped at 256 / N", EngineKind::kFast, 10e3, 10.0, 64, 4, true, 512, true},
      {"fast within the cap", EngineKind::kFast, 10e3, 5e3, 64, 2, false, 512, true},
      {"ratio rounds half up", EngineKind::kFast, 1e3, 400.0, 16, 3, false, 512, true},
      {"midrange within the cap", EngineKind::kMidrange, 1e3, 100.0, 1024, 10, false, 10752, true},
      {"midrange capped at 65536 / N", EngineKind::kMidrange, 1e3, 10.0, 1024, 64, true, 66048, true},
      {"slow is not capped", EngineKind::kSlow, 1e3, 1.0, 4096, 1000, false, 4096512, false},
      {"block of exactly N r + 256", EngineKind::kSlow, 1e3, 1e3, 256, 1, false, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kq::VideoPlan plan = kq::PlanVideo(c.kind, c.rbw, c.vbw, c.n);
    EXPECT_EQ(plan.ratio, c.ratio);
    EXPECT_EQ(plan.ratioCapped, c.capped);
    EXPECT_EQ(plan.blockLength, c.block);
    EXPECT_EQ(plan.skip256, c.skip256);
  }
}

// The bound counts what each engine holds: a fast sweep's traces and
// corrections per point (its FFT has at most 256 points, so any span fits),
// a midrange sweep's captured steps, held twice, and a slow sweep's arrays
// of its FFT length and its block. A midrange sweep of 90 MHz with image rejection and 64
// frames a point captures 558 steps of 66048 samples, held twice: 1.18 GB,
// refused; without rejection (451 steps, 0.95 GB) it fits, as does one
// frame a point.
TEST(SweepPlanBound, CountsWhatEachEngineHolds) {
  kq::Settings s;
  s.SetDeviceType(4);
  ASSERT_EQ(s.SetCenterSpan(6.55e9, 12.9e9), kqNoError);
  EXPECT_TRUE(kq::SweepPlanFits(s, EngineKind::kFast, 256, 512));
  EXPECT_FALSE(kq::SweepPlanFits(s, EngineKind::kFast, 1 << 20, 512)) << "past the point bound";

  ASSERT_EQ(s.SetCenterSpan(1e9, 90e6), kqNoError);
  const kq::VideoPlan deep = kq::PlanVideo(EngineKind::kMidrange, 1e3, 1e3 / 64, 1024);
  ASSERT_EQ(deep.blockLength, 66048);
  ASSERT_EQ(s.SetSweepCoupling(1e3, 1e3 / 64, true), kqNoError);
  EXPECT_FALSE(kq::SweepPlanFits(s, EngineKind::kMidrange, 1024, deep.blockLength));
  ASSERT_EQ(s.SetSweepCoupling(1e3, 1e3 / 64, false), kqNoError);
  EXPECT_TRUE(kq::SweepPlanFits(s, EngineKind::kMidrange, 1024, deep.blockLength));
  ASSERT_EQ(s.SetSweepCoupling(1e3, 1e3, true), kqNoError);
  EXPECT_TRUE(kq::SweepPlanFits(s, EngineKind::kMidrange, 1024,
                                kq::PlanVideo(EngineKind::kMidrange, 1e3, 1e3, 1024).blockLength));

  // A slow sweep holds about 170 bytes per bin of its FFT, whatever its
  // span: 4 Mi bins (RBW from 0.37 Hz) take 0.7 GB, 8 Mi bins 1.4 GB.
  ASSERT_EQ(s.SetCenterSpan(1e9, 200e3), kqNoError);
  EXPECT_TRUE(kq::SweepPlanFits(s, EngineKind::kSlow, 1 << 22, (1 << 22) + 512));
  EXPECT_FALSE(kq::SweepPlanFits(s, EngineKind::kSlow, 1 << 23, (1 << 23) + 512));
}

}  // namespace
}  // namespace kq_test
