#include "wz/core/device/if_self_cal.h"

#include <gtest/gtest.h>

#include <numeric>

namespace wz_test {
using namespace wz;
namespace {

using Levels = std::array<double, IFSelfCalResult::kPoints>;

// A passband at `level` dB with its skirts 6 dB down outside [lo, hi].
Levels Passband(double level, int lo, int hi) {
  Levels levels;
  for (int i = 0; i < IFSelfCalResult::kPoints; ++i) levels[static_cast<size_t>(i)] = (i <= lo || i >= hi) ? level - 6.0 : level;
  return levels;
}

TEST(IFSelfCal, EdgesGiveTheCentreOffset) {
  const IFSelfCalResult result = EvaluateIFSelfCal(Passband(-30.0, 40, 540));
  EXPECT_EQ(result.lowEdge, 40);
  EXPECT_EQ(result.highEdge, 540);
  EXPECT_DOUBLE_EQ(result.centerFraction, 0.00390625);  // (290 - 288) x 39062.5 / 20 MHz
  const double middleSum = std::accumulate(result.constants.begin() + 144, result.constants.begin() + 432, 0.0);
  EXPECT_NEAR(middleSum, 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(result.constants[300], 0.0);
  EXPECT_DOUBLE_EQ(result.constants[10], -6.0);
}

TEST(IFSelfCal, FlatResponseFindsNoEdges) {
  Levels flat;
  flat.fill(-12.5);
  const IFSelfCalResult result = EvaluateIFSelfCal(flat);
  EXPECT_EQ(result.lowEdge, 0);
  EXPECT_EQ(result.highEdge, 576);
  EXPECT_DOUBLE_EQ(result.centerFraction, 0.0);
  for (double c : result.constants) ASSERT_DOUBLE_EQ(c, 0.0);
}

TEST(IFSelfCal, EdgeSearchesStartInsideTheSkirts) {
  // Dips beyond the search starts (below point 64 is searched downwards from
  // 64; above 512 upwards from 512) are found at their first point.
  Levels levels = Passband(0.0, 0, 576);
  levels[64] = -3.0;
  levels[20] = -3.0;
  levels[512] = -3.0;
  levels[560] = -3.0;
  const IFSelfCalResult result = EvaluateIFSelfCal(levels);
  EXPECT_EQ(result.lowEdge, 64);
  EXPECT_EQ(result.highEdge, 512);
}

}  // namespace
}  // namespace wz_test
