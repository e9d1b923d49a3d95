// The tracking-generator sweep's geometry: the step for a span and point
// count, and the analyzer's LO stepping of the free-running sweep.

#include <gtest/gtest.h>

#include "kq/engines/tg_sweep/tg_sweep_plan.h"

namespace kq_test {
namespace {

TEST(TgSweepPlan, StepGivesTheClosestPointCount) {
  struct Case {
    double span;
    int points;
    double step;
  };
  const Case cases[] = {
      {100e6, 200, 500e3},  // 200 steps, 201 points
      {100e6, 10, 10e6},
      {1e3, 200, 10.0},     // 10 Hz: error 100; 20 Hz: 150
      {40.0, 2, 20.0},      // 20 Hz is exactly two points; 50 Hz would exceed half the span
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kq::ChooseTgStep(c.span, c.points), c.step) << c.span << " Hz, " << c.points << " points";
  }
}

TEST(TgSweepPlan, FastSweepFollowsTheGeneratorOnTheGrid) {
  struct Case {
    const char* name;
    double start, stop, step;
    int points;
    double correction;
    kq::TgFastPlan plan;
  };
  const Case cases[] = {
      {"even cell: LO steps downwards", 1e9, 1.01e9, 50e3, 201, 1.0, {1e9, 4, 0, 5049, 5000, 0}},
      {"step wider than the grid", 1e9, 1.1e9, 500e3, 201, 1.0, {1e9, 217, 5, 5000, 5500, 0}},
      {"odd cell", 1.0001e9, 1.0101e9, 50e3, 201, 1.0, {1.0001e9, 4, 0, 5001, 5050, 0}},
      {"accessory timebase corrects the start", 1e9, 1.01e9, 50e3, 201, 1.0 + 1e-6,
       {1e9 * (1.0 + 1e-6), 4, 0, 5049, 5000, 0}},
      {"above 800 kHz: mid-cell start", 1.01234e9, 1.11234e9, 1e6, 101, 1.0 + 1e-6,
       {1.01235e9, 217, 10, 5062, 5563, 0}},
  };
  for (const Case& c : cases) {
    const kq::TgFastPlan got = kq::PlanTgFastSweep(c.start, c.stop, c.step, c.points, c.correction);
    EXPECT_DOUBLE_EQ(got.f0, c.plan.f0) << c.name;
    EXPECT_EQ(got.p, c.plan.p) << c.name;
    EXPECT_EQ(got.q, c.plan.q) << c.name;
    EXPECT_EQ(got.first, c.plan.first) << c.name;
    EXPECT_EQ(got.second, c.plan.second) << c.name;
    EXPECT_EQ(got.surplus, c.plan.surplus) << c.name;
  }
}

}  // namespace
}  // namespace kq_test
