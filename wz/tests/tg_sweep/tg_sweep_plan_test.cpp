// The tracking-generator sweep grid: the step size chosen for a span and a
// point count, and the points laid over the LO steps.

#include <gtest/gtest.h>

#include "wz/engines/tg_sweep/tg_sweep_plan.h"

namespace wz_test {
using namespace wz;
namespace {

TEST(TgPlan, StepSizeComesNearestThePointCount) {
  struct Case {
    double span;
    int points;
    double step;
  } cases[] = {
      {100e6, 1000, 100e3},  // exact
      {10e3, 100, 1e3},      // only sizes up to half the span qualify; 1 kHz is nearest
      {4e3, 10, 1e3},        // 2 kHz gives 2 points, further from 10
      {1e9, 1024, 1e6},
      {12.4e9, 500, 20e6},   // the largest size
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ChooseTgStepSize(c.span, c.points), c.step) << c.span << " Hz, " << c.points;
  }
}

TEST(TgPlan, PointsArePaddedToEightAndEndTheLastStep) {
  Settings50A settings;
  settings.start = 1e9;
  settings.span = 100e6;
  settings.tgSweepSize = 1000;
  SweepInfo info;
  PlanTgSweep(settings, info);
  EXPECT_EQ(info.sweepLength, 1001);
  EXPECT_DOUBLE_EQ(info.binSize, 100e3);
  EXPECT_EQ(info.tgPadCount, 7);
  EXPECT_EQ(info.firstStepSkipCount, 192);
  EXPECT_EQ(info.stepCount, 6);
  EXPECT_DOUBLE_EQ(info.startFrequency, 1e9);
  // RBW twice the step, capped at 16 kHz; flat-top; VBW half of it.
  EXPECT_DOUBLE_EQ(settings.rbw, 16e3);
  EXPECT_DOUBLE_EQ(settings.vbw, 8e3);
  EXPECT_EQ(settings.rbwShape, 1);
  EXPECT_GT(info.fftSize, 0);
  EXPECT_EQ(info.samplesPerStep, info.blocksPerStep * 18688);
  EXPECT_EQ(info.blocksPerStep % 2, 0);
  // Start plus (8 - 0.5 - 100) x 100 kHz, on the 800 kHz grid.
  EXPECT_DOUBLE_EQ(info.firstCenter, 990.4e6);
}

TEST(TgPlan, NarrowStartsKeepTheSmallestRbw) {
  Settings50A settings;
  settings.start = 10e3;
  settings.span = 1e6;
  settings.tgSweepSize = 100;
  SweepInfo info;
  PlanTgSweep(settings, info);
  EXPECT_DOUBLE_EQ(info.binSize, 10e3);
  EXPECT_DOUBLE_EQ(settings.rbw, 8e3);
}

}  // namespace
}  // namespace wz_test
