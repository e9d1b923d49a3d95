// The fast sweep's plan: start step, segments, image lead and the
// low-frequency run.

#include <gtest/gtest.h>

#include "kq/engines/fast_sweep/fast_sweep_plan.h"

namespace kq_test {
namespace {

struct FastPlanCase {
  const char* name;
  double start;
  double stop;
  bool reject;
  int startIndex;
  int lowFreqSteps;
  std::vector<kq::FastSweepPlan::Segment> segments;
  int lowestStoreBuffer;
};

void PrintTo(const FastPlanCase& c, std::ostream* os) { *os << c.name; }

class FastSweepPlanTest : public ::testing::TestWithParam<FastPlanCase> {};

TEST_P(FastSweepPlanTest, SegmentsAndLowFrequencyRun) {
  const FastPlanCase& c = GetParam();
  const kq::FastSweepPlan plan = kq::PlanFastSweep(c.start, c.stop, c.stop - c.start, c.reject);
  EXPECT_EQ(plan.startIndex, c.startIndex);
  EXPECT_EQ(plan.lowFreqSteps, c.lowFreqSteps);
  ASSERT_EQ(plan.segments.size(), c.segments.size());
  for (std::size_t s = 0; s < c.segments.size(); ++s) {
    EXPECT_EQ(plan.segments[s].firstIndex, c.segments[s].firstIndex) << s;
    EXPECT_EQ(plan.segments[s].steps, c.segments[s].steps) << s;
  }
  EXPECT_EQ(plan.LowestStoreBuffer(), c.lowestStoreBuffer);
  EXPECT_EQ(plan.StoreBuffers(), 80 - c.lowestStoreBuffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastSweepPlanTest,
    ::testing::Values(
        // Start index floor((100e6 + 10.76e6) / 200e3) = 553, stop index
        // ceil((101e6 + 10.64e6) / 200e3) = 559.
        FastPlanCase{"OneSegment", 100e6, 101e6, false, 553, 0, {{553, 7}}, 0},
        FastPlanCase{"ImageLead", 100e6, 101e6, true, 553, 0, {{446, 114}}, 0},
        // 21.4 MHz is one segment, a hertz more two; following segments
        // continue where the previous one ended.
        FastPlanCase{"ExactlyOneSegmentSpan", 100e6, 121.4e6, false, 553, 0, {{553, 109}}, 0},
        FastPlanCase{"JustOverOneSegment", 100e6, 121.4e6 + 1.0, false, 553, 0, {{553, 107}, {660, 2}}, 0},
        FastPlanCase{"ThreeSegmentsWithLead", 100e6, 150e6, true, 553, 0, {{446, 214}, {660, 107}, {767, 38}}, 0},
        // Image steps at index 26 and below come from the low-frequency run.
        FastPlanCase{"LowFrequencyRun", 10e6, 14e6, true, 103, 31, {{27, 98}}, 0},
        // Within 40 kHz of 0 Hz the run needs one buffer more than 80.
        FastPlanCase{"NearZeroHertz", 20e3, 2.02e6, true, 53, 81, {{27, 38}}, -1}),
    [](const ::testing::TestParamInfo<FastPlanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq_test
