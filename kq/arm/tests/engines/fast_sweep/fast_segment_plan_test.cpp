// How the fast sweep cuts its steps into firmware runs: P from the packet
// length, the low segments below index 27, the skip window of narrow
// image-rejection sweeps, and runs that cover every step once.

#include "kq/arm/engines/fast_sweep/fast_segment_plan.h"

#include <gtest/gtest.h>

namespace kqarm_test {
namespace {

using kqarm::FastSegmentPlan;

TEST(FastSegmentPlanTest, StepsPerCommandFillAtMost2048Samples) {
  const std::pair<int, int> cases[] = {{16, 64}, {32, 64}, {64, 32}, {512, 4}, {1024, 2}};
  for (const auto& [packet, steps] : cases) EXPECT_EQ(FastSegmentPlan::StepsPerCommand(packet), steps) << packet;
}

struct PlanCase {
  const char* name;
  int startIndex;
  int stopIndex;
  int imageLead;
  int stepsPerCommand;
  int lowSteps;
  int lowSegments;
  int skipped;  // segments in the skip window
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class FastSegmentPlanCaseTest : public ::testing::TestWithParam<PlanCase> {};

// Whatever the case: the runs follow one another from the first image step
// to the stop, each of at most P steps, none crossing index 27; a skipped
// run holds neither an image step (up to stop - 107) nor a measured one
// (from the start).
TEST_P(FastSegmentPlanCaseTest, RunsCoverEveryStepAndSkipOnlyUnusedOnes) {
  const PlanCase& c = GetParam();
  const FastSegmentPlan plan =
      kqarm::PlanFastSegments(c.startIndex, c.stopIndex, c.imageLead, c.stepsPerCommand);
  EXPECT_EQ(plan.lowSteps, c.lowSteps);
  EXPECT_EQ(plan.lowSegments, c.lowSegments);
  int next = c.startIndex - c.imageLead;
  int skipped = 0;
  for (const FastSegmentPlan::Segment& segment : plan.segments) {
    EXPECT_EQ(segment.firstIndex, next);
    EXPECT_GE(segment.steps, 1);
    EXPECT_LE(segment.steps, c.stepsPerCommand);
    const int last = segment.firstIndex + segment.steps - 1;
    EXPECT_FALSE(segment.firstIndex < 27 && last >= 27) << segment.firstIndex;
    if (plan.Skipped(segment)) {
      ++skipped;
      EXPECT_GT(segment.firstIndex, c.stopIndex - 107);
      EXPECT_LT(last, c.startIndex);
    }
    next = last + 1;
  }
  EXPECT_EQ(next, c.stopIndex + 1);
  EXPECT_EQ(skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastSegmentPlanCaseTest,
    ::testing::Values(
        // 50 steps with image rejection, P = 4: the runs starting from
        // start - 55 to start - 7 lie between the image and measured steps.
        PlanCase{"NarrowRejectP4", 600, 649, 107, 4, 0, 0, 13},
        // A start of 10 MHz: k = 31 low steps in runs of 16 and 15, then a
        // run from 27 on.
        PlanCase{"LowStepsP16", 103, 202, 107, 16, 31, 2, 0},
        // A start within 40 kHz of 0 Hz: 81 low steps.
        PlanCase{"LowestStartP64", 53, 152, 107, 64, 81, 2, 0},
        // Without image rejection every step is measured.
        PlanCase{"NoReject", 600, 649, 0, 4, 0, 0, 0},
        // 100 steps and more: no skip window.
        PlanCase{"WideRejectP4", 600, 699, 107, 4, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(FastSegmentPlanTest, LowSegmentsOfAStartAt10MHz) {
  const FastSegmentPlan plan = kqarm::PlanFastSegments(103, 202, 107, 16);
  ASSERT_GE(plan.segments.size(), 3u);
  EXPECT_EQ(plan.segments[0].firstIndex, -4);
  EXPECT_EQ(plan.segments[0].steps, 16);
  EXPECT_EQ(plan.segments[1].firstIndex, 12);
  EXPECT_EQ(plan.segments[1].steps, 15);
  EXPECT_EQ(plan.segments[2].firstIndex, 27);
}

}  // namespace
}  // namespace kqarm_test
