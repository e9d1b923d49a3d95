/*
 * Checks how a real-time frame is planned from the settings, a frequency ratio and a model's
 * limits. The size test pins the rounding of the sweep length by itself, and the frame test then
 * uses that same function to predict the length PlanRealTime puts in the info. PlanRealTime
 * returns the grid frequency it tuned to; a result that is not above zero means it refused, and
 * the info must then be as it was.
 */
#include "wz/engines/realtime/realtime_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wz/engines/sweep/fft_size.h"

namespace wz_test {
using namespace wz;
namespace {

// The rounding step grows with the size: 1021 goes up to 1024, 5001 to 5008 as the next multiple
// of 8, and 20001 to 20032 as the next multiple of 32. Sizes that already fit stay as they are.
TEST(RealTimeSweepSize, FoldsIntoWholeImageColumns) {
  struct Case {
    int n, expected;
  };
  const Case cases[] = {
      {1000, 1000}, {1021, 1024}, {1023, 1024}, {1024, 1024}, {2047, 2048},
      {4095, 4096}, {5000, 5000}, {5001, 5008}, {20000, 20000}, {20001, 20032},
  };
  for (const Case& c : cases) {
    const int size = wz::GetBestRealTimeSweepSize(c.n);
    EXPECT_EQ(size, c.expected) << c.n;
    EXPECT_EQ(size % 4, 0) << c.n;
    EXPECT_GE(size, c.n) << c.n;
  }
}

struct PlanCase {
  const char* name;
  const RealTimeModel* model;
  double center, span, rbw, oscRatio;
};

// Whatever the model, the frame is tuned to a grid point near the centre and
// output point 0 lies within a bin of where the span starts.
TEST(RealTimePlan, FrameCoversTheSpanAroundTheCentre) {
  const PlanCase cases[] = {
      {"50A", &kRealTime50A, 900.1e6, 20e6, 10e3, 1.0},
      {"50A narrow", &kRealTime50A, 433.92e6, 200e3, 2465.820313, 1.0},
      {"50C", &kRealTime50CD, 2450.3e6, 27.001e6, 30e3, 1.0},
      {"50C ratio", &kRealTime50CD, 100.55e6, 5e6, 10e3, 1.000002},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings50A s;
    s.center = c.center;
    s.span = c.span;
    s.rbw = c.rbw;
    SweepInfo info;
    const double grid = PlanRealTime(s, c.oscRatio, *c.model, info);
    ASSERT_GT(grid, 0.0);
    EXPECT_DOUBLE_EQ(std::fmod(grid, c.model->grid), 0.0);
    // The nearest grid point is never further off than half the grid spacing.
    EXPECT_LE(std::abs(grid - c.center), c.model->grid / 2);
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.loStep, 0);
    // The ratio scales the bin size and the first centre, but not the returned grid frequency,
    // which stays a whole multiple of the grid.
    EXPECT_DOUBLE_EQ(info.binSize, 80e6 / info.fftSize * c.oscRatio);
    EXPECT_EQ(info.sweepLength, wz::GetBestRealTimeSweepSize(wz::RoundToInt(c.span / info.binSize) +
                                                             c.model->extraPoints));
    EXPECT_DOUBLE_EQ(info.firstCenter, grid * c.oscRatio);
    // The 50C/50D frame is centred on its sweep length, the 50A's on the span.
    const double expectedStart = c.model->halfFromSweepLength
                                     ? c.center - info.binSize * (info.sweepLength / 2)
                                     : c.center - c.span / 2;
    EXPECT_NEAR(info.startFrequency, expectedStart, 1.5 * info.binSize);
  }
}

// Each accepted row sits on two limits at once, the smallest span with the smallest rbw or the
// largest with the largest. The refused rows step just past one limit, and the last has a span
// that is not a number.
TEST(RealTimePlan, LimitsAreInclusiveAndRefusalChangesNothing) {
  struct Case {
    const RealTimeModel* model;
    double span, rbw;
    bool accepted;
  };
  const Case cases[] = {
      {&kRealTime50A, 200e3, 2465.820313, true},   {&kRealTime50A, 20e6, 631250, true},
      {&kRealTime50A, 199.9e3, 10e3, false},       {&kRealTime50A, 20.01e6, 10e3, false},
      {&kRealTime50A, 10e6, 2465.8, false},        {&kRealTime50A, 10e6, 631251, false},
      {&kRealTime50CD, 199e3, 2265.820313, true},  {&kRealTime50CD, 27.001e6, 631450, true},
      {&kRealTime50CD, 198.9e3, 10e3, false},      {&kRealTime50CD, 27.002e6, 10e3, false},
      {&kRealTime50CD, 10e6, 2265.8, false},       {&kRealTime50CD, 10e6, 631451, false},
      {&kRealTime50A, std::nan(""), 10e3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << " " << c.rbw);
    Settings50A s;
    s.center = 1e9;
    s.span = c.span;
    s.rbw = c.rbw;
    SweepInfo info;
    // No plan yields a negative length, so -7 still being there shows that a refusal wrote nothing
    // to it.
    info.sweepLength = -7;
    const double grid = PlanRealTime(s, 1.0, *c.model, info);
    EXPECT_EQ(grid > 0, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(info.sweepLength, -7);
    }
  }
}

}  // namespace
}  // namespace wz_test
