// A capture tried again after a failure: the tries stop at the first
// success, and after five failures the fifth status is the answer.

#include "kq/arm/engines/slow_sweep/robust_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kqarm_test {
namespace {

struct RetryCase {
  const char* name;
  std::vector<int> results;  // what each try returns, in order
  int expected;
  int tries;
};

class RobustCaptureTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RobustCaptureTest, StopsAtTheFirstSuccessOrAfterFiveTries) {
  const RetryCase& c = GetParam();
  int calls = 0;
  const int result = kqarm::CaptureRobustly([&] { return c.results.at(static_cast<std::size_t>(calls++)); });
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(calls, c.tries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RobustCaptureTest,
    ::testing::Values(RetryCase{"FirstTry", {0}, 0, 1},
                      RetryCase{"FourFailuresThenSuccess", {5, 6, 5, 5, 0, 5}, 0, 5},
                      RetryCase{"FiveFailuresGiveTheFifth", {5, 5, 5, 5, 6, 0}, 6, 5}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kqarm_test
