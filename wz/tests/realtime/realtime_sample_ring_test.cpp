#include "wz/engines/realtime/realtime_sample_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace wz_test {
using namespace wz;
namespace {

using Ring = RealTimeSampleRing;

// Transfer t holds t + 1 throughout, so a window shows which transfer each
// of its samples came from.
std::vector<int16_t> Transfer(int t) { return std::vector<int16_t>(Ring::kTransferSamples, static_cast<int16_t>(t + 1)); }
float ValueOf(int t) { return static_cast<float>(t + 1) / 32768.0f; }

// A window longer than the ring's usual tail, starting just before the end
// of the ring, reads the start of the next lap rather than past the buffer.
TEST(RealTimeSampleRing, WindowAcrossTheEndReadsTheNextLap) {
  constexpr int kWindow = 131072;
  Ring ring(kWindow);
  for (int t = 0; t < Ring::kTransfers; ++t) ASSERT_TRUE(ring.Store(Transfer(t).data()));
  EXPECT_FALSE(ring.Store(Transfer(99).data())) << "overwrote unread samples";

  // Move to kWindow / 2 before the end in hops the ring allows.
  const int target = Ring::kSamples - kWindow / 2;
  const int hop = Ring::kTransferSamples;
  int position = 0;
  while (position + hop <= target) {
    ASSERT_TRUE(ring.CanAdvance(hop));
    ring.Consume(hop);
    position += hop;
  }
  ring.Consume(target - position);
  // Half a window is left: not enough to read, until the next lap's first
  // transfer is stored (there is room now).
  EXPECT_FALSE(ring.CanAdvance(1));
  ASSERT_TRUE(ring.Store(Transfer(16).data()));
  ASSERT_TRUE(ring.CanAdvance(1));
  const float* window = ring.Window();
  EXPECT_EQ(window[0], ValueOf(15));
  EXPECT_EQ(window[kWindow / 2 - 1], ValueOf(15));
  EXPECT_EQ(window[kWindow / 2], ValueOf(16));
  EXPECT_EQ(window[kWindow - 1], ValueOf(16));
}

// A hop longer than the window waits until the samples up to the next
// window's start are there.
TEST(RealTimeSampleRing, ReaderNeverRunsAheadOfTheWriter) {
  Ring ring(4096);
  EXPECT_FALSE(ring.CanAdvance(1));
  ASSERT_TRUE(ring.Store(Transfer(0).data()));
  EXPECT_TRUE(ring.CanAdvance(4096));
  EXPECT_TRUE(ring.CanAdvance(Ring::kTransferSamples));
  EXPECT_FALSE(ring.CanAdvance(Ring::kTransferSamples + 1));
  ring.Consume(Ring::kTransferSamples);
  EXPECT_EQ(ring.Available(), 0);
  EXPECT_FALSE(ring.CanAdvance(1));
  ASSERT_TRUE(ring.Store(Transfer(1).data()));
  EXPECT_EQ(ring.Window()[0], ValueOf(1));
}

}  // namespace
}  // namespace wz_test
