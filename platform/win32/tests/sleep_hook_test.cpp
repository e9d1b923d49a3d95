#include "platform/win32/win32.h"
#include "platform/win32/win32_test_hooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SleepHookTest, HookReceivesEveryWaitInsteadOfSleeping) {
  std::vector<std::uint32_t> waits;
  SetSleepHookForTesting(
      [](std::uint32_t ms, void* context) {
        static_cast<std::vector<std::uint32_t>*>(context)->push_back(ms);
      },
      &waits);
  Sleep(390);
  Sleep(0);
  Sleep(86'400'000);  // a day: the test would time out if this were slept
  SetSleepHookForTesting(nullptr, nullptr);
  Sleep(1);  // real again, and no longer recorded

  EXPECT_EQ(waits, (std::vector<std::uint32_t>{390, 0, 86'400'000}));
}

}  // namespace
