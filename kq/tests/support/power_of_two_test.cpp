// Integer power-of-two arithmetic, as a table per function.

#include "kq/core/support/power_of_two.h"

#include <gtest/gtest.h>

namespace kq_test {
namespace {

using namespace kq;

// Runs the helpers over pairs of input and expected result, mostly at the edges: zero, negative
// numbers, exact powers and their neighbours, and the highest bits.
struct IntCase {
  int in;
  int out;
};

TEST(PowerOfTwoTest, Rounding) {
  constexpr IntCase kRoundUp[] = {{-4, 1}, {0, 1}, {1, 1}, {2, 2}, {5, 8}, {8, 8}, {1025, 2048}};
  for (const IntCase& c : kRoundUp) EXPECT_EQ(roundUpPowerTwo(c.in), c.out) << c.in;

  // A negative exponent gives 0, and 30 is the largest whose power fits a 32-bit int.
  constexpr IntCase kPow[] = {{-1, 0}, {0, 1}, {7, 128}, {30, 1 << 30}};
  for (const IntCase& c : kPow) EXPECT_EQ(mypow2(c.in), c.out) << c.in;

  constexpr IntCase kFloorLog[] = {{0, -1}, {1, 0}, {2, 1}, {1023, 9}, {1024, 10}};
  for (const IntCase& c : kFloorLog) EXPECT_EQ(mylog2(static_cast<unsigned>(c.in)), c.out) << c.in;
  EXPECT_EQ(mylog2(0x80000000u), 31);
}

TEST(PowerOfTwoTest, ExactLog) {
  for (int n : {0, -8, 3, 6, 1023}) EXPECT_FALSE(isPowerOfTwo(n)) << n;
  for (int bit = 0; bit <= 30; ++bit) {
    ASSERT_TRUE(isPowerOfTwo(1 << bit));
    EXPECT_EQ(kq::log2(1 << bit), bit);
  }
  // A number that is no exact power ends the process on an assertion instead of being rounded.
  EXPECT_DEATH(kq::log2(6), "isPowerOfTwo");
}

TEST(PowerOfTwoTest, RealTimeSweepSize) {
  // At most 10 significant bits, never fewer points than asked for.
  constexpr IntCase kCases[] = {{1000, 1000}, {1023, 1023}, {1024, 1024},
                                {1025, 1026}, {2049, 2052}, {5000, 5000}};
  // 1025 needs 11 bits, so it rises to a multiple of 2. 2049 needs 12 and rises to a multiple of
  // 4, while 5000 is already 625 * 8.
  for (const IntCase& c : kCases) EXPECT_EQ(calculateBestRealTimeSweepSize(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kq_test
