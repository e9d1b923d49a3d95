// The peak search and the merge of the two passes, shared by the wz and kq
// tracking-generator sweeps.

#include <gtest/gtest.h>

#include "instrument/tg/tg_trace_math.h"

namespace kq_test {
namespace {

TEST(TgTraceMath, MergeTakesTheSecondaryBelowTheThresholdAndBlendsOverTenDb) {
  constexpr double kThreshold = -30.0;
  constexpr double kSecondary = -47.0;
  struct Case {
    double primary;
    double merged;
  };
  const Case cases[] = {
      {-45.0, kSecondary},   // in the noise
      {-30.0, kSecondary},   // exactly at the threshold: weight 0
      {-25.0, 0.5 * -25.0 + 0.5 * kSecondary},
      {-20.0, -20.0},        // exactly 10 dB above: the primary stands
      {-5.0, -5.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(instrument::tg::MergedPoint(c.primary, kSecondary, kThreshold), c.merged) << c.primary;
  }
}

TEST(TgTraceMath, PeakSearchKeepsTheLaterOfEqualBinsAndItsWindowInsideTheSpectrum) {
  const double values[] = {5.0, 1.0, 5.0, 3.0};
  EXPECT_EQ(instrument::tg::PeakBin(values, 0, 3), 2);
  struct Case {
    int remembered;
    int first;
    int last;
  };
  const Case cases[] = {{0, 0, 1}, {2, 1, 3}, {3, 2, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(instrument::tg::WindowFirst(c.remembered), c.first) << c.remembered;
    EXPECT_EQ(instrument::tg::WindowLast(c.remembered, 4), c.last) << c.remembered;
  }
}

}  // namespace
}  // namespace kq_test
