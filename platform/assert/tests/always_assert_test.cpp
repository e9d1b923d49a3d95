/*
 * Checks that a true condition lets the caller continue and a false one aborts with the full
 * report.
 */
#include "platform/assert/always_assert.h"

#include <gtest/gtest.h>

namespace {

int CheckedHalf(int n) {
  ALWAYS_ASSERT("sample_source", n % 2 == 0);
  return n / 2;
}

TEST(AlwaysAssertTest, PassingConditionReturnsNormally) { EXPECT_EQ(CheckedHalf(8), 4); }

TEST(AlwaysAssertDeathTest, ReportNamesConditionFunctionAndSource) {
  // The call runs in a child process.
  EXPECT_DEATH(CheckedHalf(3),
               "Assertion failed: \\(n % 2 == 0\\), function CheckedHalf, file sample_source, line [0-9]+");
}

}  // namespace
