// The per-bin offsets the device applies to every sweep it returns.

#include "yq/engines/sweep/sweep_bin_offsets.h"

#include <gtest/gtest.h>

#include <vector>

namespace yq_test {

namespace {

TEST(SweepBinOffsetsTest, OnlyTheFirstPointsChangeByAddingOrMultiplying) {
  yq::SweepBinOffsets offsets;
  offsets.values = {1.0f, 2.0f, 0.5f};
  std::vector<float> trace = {-10.0f, -20.0f, 4.0f, 7.0f, 9.0f};
  // Three values meet five points: -10 + 1 = -9, while 7 and 9 lie past the last value and stay.
  offsets.ApplyTo(trace.data());
  EXPECT_EQ(trace, (std::vector<float>{-9.0f, -18.0f, 4.5f, 7.0f, 9.0f}));

  offsets.add = false;
  // The trace already holds the first result, so -18 x 2 gives -36.
  offsets.ApplyTo(trace.data());
  EXPECT_EQ(trace, (std::vector<float>{-9.0f, -36.0f, 2.25f, 7.0f, 9.0f}));
  offsets.ApplyTo(nullptr);

  // Values left behind would now be added and turn -9 into -8.
  offsets.Clear();
  EXPECT_TRUE(offsets.add);
  offsets.ApplyTo(trace.data());
  EXPECT_EQ(trace[0], -9.0f);
}

}  // namespace

}  // namespace yq_test
