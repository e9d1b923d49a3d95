// The ARM build's sweep-engine choice and video plan, as tables: broadband
// only on KQ30 models, the slow engine's RBW raise below 900 Hz and its
// 100 kHz cap, the fast engine's range, and the video block lengths.

#include "kq/arm/engines/sweep_plan.h"

#include <gtest/gtest.h>

namespace {

using kqarm::EngineKind;

// One row of the choice table: a device type, a sweep range and a requested RBW go in, and the
// last three fields are what the choice must answer.
struct ChoiceCase {
  const char* what;
  int deviceType;
  double start, stop, rbw;
  EngineKind kind;
  double engineRbw;
  // True in just those rows where engineRbw differs from rbw, whether it was raised (800 Hz to 1
  // kHz) or lowered (500 kHz to 250 kHz).
  bool clamped;
};

// Rows sit close to each limit: a 200 kHz span is still slow and 201 kHz is fast, and a start of
// 199.9 MHz instead of 200 MHz turns broadband into fast.
TEST(ArmSweepPlan, ChoosesTheEngineAndClampsTheRbw) {
  const ChoiceCase cases[] = {
      {"KQ30 wide RBW over 250 MHz", 4, 200e6, 450e6, 500e3, EngineKind::kBroadband, 500e3, false},
      {"type 3 as well", 3, 200e6, 450e6, 500e3, EngineKind::kBroadband, 500e3, false},
      {"KQ10 never broadband", 2, 200e6, 450e6, 500e3, EngineKind::kFast, 250e3, true},
      {"KQ30 below 200 MHz", 4, 199.9e6, 450e6, 500e3, EngineKind::kFast, 250e3, true},
      {"slow keeps 950 Hz", 2, 1e9, 1e9 + 100e3, 950.0, EngineKind::kSlow, 950.0, false},
      {"slow keeps 900 Hz", 2, 1e9, 1e9 + 100e3, 900.0, EngineKind::kSlow, 900.0, false},
      {"slow raises 800 Hz", 2, 1e9, 1e9 + 100e3, 800.0, EngineKind::kSlow, 1e3, true},
      {"slow caps 120 kHz", 4, 1e9, 1e9 + 200e3, 120e3, EngineKind::kSlow, 100e3, true},
      {"fast from 201 kHz", 2, 1e9, 1e9 + 201e3, 1e3, EngineKind::kFast, 1.7e3, true},
      {"fast keeps 10 kHz", 2, 1e9, 1e9 + 10e6, 10e3, EngineKind::kFast, 10e3, false},
      {"fast on KQ30 with a narrow RBW", 4, 1e9, 1.5e9, 300e3, EngineKind::kFast, 250e3, true},
  };
  for (const ChoiceCase& c : cases) {
    kq::Settings s;
    s.LoadDefaults();
    s.SetDeviceType(c.deviceType);
    // The range goes in as centre and span, so 200 to 450 MHz becomes 325 MHz and 250 MHz. A
    // refused setting ends the whole test, leaving later rows unchecked.
    ASSERT_EQ(s.SetCenterSpan((c.start + c.stop) / 2, c.stop - c.start), kqNoError) << c.what;
    ASSERT_EQ(s.SetSweepCoupling(c.rbw, 100.0, false), kqNoError) << c.what;
    const kqarm::SweepChoice choice = kqarm::ChooseSweepEngine(s, c.deviceType);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    // Compared exactly, so an RBW that is kept must come back unchanged.
    EXPECT_EQ(choice.rbw, c.engineRbw) << c.what;
    EXPECT_EQ(choice.rbwClamped, c.clamped) << c.what;
  }
}

// Expected blocks are twice the FFT length, held within limits that depend on the engine. The slow
// ratio is RBW over VBW rounded to the nearest whole number: 10 kHz over 3 kHz is 3.33, giving 3.
TEST(ArmSweepPlan, VideoBlocksAndRatios) {
  struct Case {
    EngineKind kind;
    double rbw, vbw;
    int fftLength;
    double ratio;
    int block;
  } cases[] = {
      {EngineKind::kSlow, 100e3, 100e3, 16, 1.0, 512},      // 2N raised to 512
      {EngineKind::kSlow, 10e3, 4e3, 512, 3.0, 1024},       // 2.5 rounds up
      {EngineKind::kSlow, 10e3, 3e3, 1024, 3.0, 2048},      // above 1024: 2048
      {EngineKind::kSlow, 1e3, 1e3, 2048, 1.0, 2048},       // 4096 becomes 2048
      {EngineKind::kFast, 250e3, 10.0, 1, 1.0, 16},         // no transform: 16
      {EngineKind::kFast, 10e3, 10.0, 256, 1.0, 512},       // ratio 1 whatever the VBW
      {EngineKind::kFast, 1.7e3, 1e3, 1024, 1.0, 1024},     // 2048 capped
  };
  for (const Case& c : cases) {
    const kqarm::VideoPlan plan = kqarm::PlanVideo(c.kind, c.rbw, c.vbw, c.fftLength);
    EXPECT_EQ(plan.ratio, c.ratio) << c.fftLength;
    EXPECT_EQ(plan.blockLength, c.block) << c.fftLength;
  }
}

}  // namespace
