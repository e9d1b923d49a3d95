/*
 * Pins the scalar math helpers at their edges: zero and negative integers, shifts that reach the
 * sign bit or wrap, ties on both sides of zero, and a zero step. The death test expects an
 * assertion to end the process with a matching report.
 */
#include "dsp/scalar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/tests/assertion_report.h"

namespace {

TEST(ScalarTest, IntegerHelpers) {
  struct Case {
    int n;
    int isOdd;
    int intPow2;
    bool isPowerOf2;
    int roundUpPowerTwo;
  };
  // A negative exponent gives 0 instead of wrapping as 33 does, and 31 sets the sign bit. Rounding
  // up returns 1 for anything below 1 and leaves exact powers alone.
  const Case cases[] = {
      {-5, 1, 0, false, 1},
      {0, 0, 1, false, 1},
      {1, 1, 2, true, 1},
      {5, 1, 32, false, 8},
      {8, 0, 256, true, 8},
      {31, 1, INT32_MIN, false, 32},
      {33, 1, 2, false, 64},  // the shift wraps modulo 32
      {1 << 30, 0, 1, true, 1 << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(DSP::IsOdd(c.n), c.isOdd);
    EXPECT_EQ(DSP::IntPow2(c.n), c.intPow2);
    EXPECT_EQ(DSP::IsPowerOf2(c.n), c.isPowerOf2);
    EXPECT_EQ(DSP::RoundUpPowerTwo(c.n), c.roundUpPowerTwo);
  }
  EXPECT_EQ(DSP::IntLogBase2(1), 0);
  EXPECT_EQ(DSP::IntLogBase2(1024), 10);
  EXPECT_EQ(DSP::IntLogBase2(1 << 30), 30);
  EXPECT_NEAR(DSP::Log2(1024.0), 10.0, 1e-9);  // log10(2) is taken to 12 digits
}

TEST(ScalarTest, RoundingTiesAndSigns) {
  struct Case {
    double x;
    int expected;
  };
  // Ties go towards positive infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2.
  for (const Case c : {Case{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {2.4999, 2}, {-0.5, 0}}) {
    EXPECT_EQ(DSP::RoundToInt(c.x), c.expected) << c.x;
    EXPECT_EQ(DSP::RoundToInt64(c.x), c.expected) << c.x;
  }
  EXPECT_EQ(DSP::RoundToInt64(1e15 + 0.5), int64_t{1000000000000001});
}

TEST(ScalarTest, RoundToClosestMultiple) {
  struct Case {
    int v;
    int m;
    int expected;
  };
  const Case cases[] = {
      {6, 4, 8},   // tie goes up
      {5, 4, 4},   {7, 4, 8}, {8, 4, 8}, {0, 4, 0},
      {-3, 4, 0},  // negative values go to the zero side
      {-5, 4, -4}, {9, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DSP::RoundToClosestMultiple(c.v, c.m), c.expected) << c.v << " " << c.m;
    // A zero step is checked for the integer form only, which must return 0 and not divide.
    if (c.m != 0) {
      EXPECT_DOUBLE_EQ(DSP::RoundToClosestMultiple(static_cast<double>(c.v), static_cast<double>(c.m)), c.expected)
          << c.v << " " << c.m;
    }
  }
  EXPECT_DOUBLE_EQ(DSP::RoundToClosestMultiple(1.25e6, 0.5e6), 1.5e6);
}

// In these cases a value whose remainder equals the third argument comes back unchanged (9 leaves
// 1). Otherwise the result is the next multiple above, so 8 with remainder 1 gives 12, not 9.
TEST(ScalarTest, NextMultipleOf) {
  EXPECT_DOUBLE_EQ(DSP::NextMultipleOf(8.0, 4.0, 0.0), 8.0);
  EXPECT_DOUBLE_EQ(DSP::NextMultipleOf(8.0, 4.0, 1.0), 12.0);
  EXPECT_DOUBLE_EQ(DSP::NextMultipleOf(9.0, 4.0, 0.0), 12.0);
  EXPECT_DOUBLE_EQ(DSP::NextMultipleOf(9.0, 4.0, 1.0), 9.0);
}

TEST(ScalarTest, PlatformProbes) {
  DSP::InitIpps();
  // Expected to be false whatever processor runs the test.
  EXPECT_FALSE(DSP::AVX2Supported());
}

TEST(ScalarDeathTest, IntLogBase2RefusesNonPowers) {
  const std::string report = dsp_test::AssertionReport("IsPowerOf2(n)", "IntLogBase2", "dsp");
  EXPECT_DEATH(DSP::IntLogBase2(0), report);
  EXPECT_DEATH(DSP::IntLogBase2(12), report);
  EXPECT_DEATH(DSP::IntLogBase2(-4), report);
}

}  // namespace
