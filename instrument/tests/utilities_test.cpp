/*
 * Checks version comparison, rounding, number predicates, the clock functions and the
 * thread-priority helpers against fixed expectations. The clock functions take no clock object, so
 * a test that installs the fake clock changes what later calls read, and it has to restore the
 * real one before it ends. The checks are EXPECT macros, which carry on after a failure, so that
 * restore is still reached.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <string>
#include <thread>

#include "instrument/base/clock_test_hooks.h"
#include "instrument/flash/firmware_version.h"
#include "instrument/base/numeric.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"

namespace instrument_test {

namespace {

TEST(FirmwareVersion, LexicographicAtLeast) {
  const struct {
    int v[3];
    bool newer;
  } cases[] = {{{7, 0, 0}, true},   {{6, 6, 3}, false}, {{6, 6, 4}, true}, {{6, 7, 0}, true},
               {{6, 5, 99}, false}, {{5, 9, 9}, false}, {{6, 6, 5}, true}};
  for (const auto& c : cases) {
    // An equal version counts as newer: 6.6.4 against 6.6.4 is true. 6.5.99 is false because the
    // middle number decides before 99 is looked at.
    EXPECT_EQ(instrument::FirmwareIsNewer(c.v[0], c.v[1], c.v[2], 6, 6, 4), c.newer)
        << c.v[0] << "." << c.v[1] << "." << c.v[2];
  }
}

TEST(Numeric, RoundToIntTruncatesAfterAddingAHalf) {
  // Negative values show the rule: -0.6 + 0.5 = -0.1 truncates to 0, and -2.7 + 0.5 = -2.2 to -2.
  const struct {
    double x;
    int rounded;
  } cases[] = {{2.5, 3}, {2.49, 2}, {-0.4, 0}, {-0.6, 0}, {-2.7, -2}, {-3.5, -3}, {0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(instrument::RoundToInt(c.x), c.rounded) << c.x;
}

TEST(Numeric, FinitenessAndParity) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(instrument::IsFinite(1e308));
  EXPECT_TRUE(instrument::IsFinite(-0.0));
  EXPECT_FALSE(instrument::IsFinite(inf));
  EXPECT_FALSE(instrument::IsFinite(-inf));
  EXPECT_FALSE(instrument::IsFinite(nan));
  EXPECT_TRUE(instrument::IsNan(nan));
  EXPECT_FALSE(instrument::IsNan(inf));
  // In C++ -3 % 2 is -1, so a parity test that compares the remainder with 1 would fail here.
  EXPECT_TRUE(instrument::IsOdd(-3));
  EXPECT_FALSE(instrument::IsOdd(4));
}

TEST(SystemClock, EpochUnitsAgreeAndTicksNeverGoBack) {
  // Read from the finest unit to the coarsest, so that time passing between the calls can only
  // make the later values larger and the comparisons below hold.
  const uint64_t ns = instrument::GetEpochNanos();
  const uint64_t ms = instrument::GetEpochMillis();
  const uint64_t s = instrument::GetEpochSeconds();
  EXPECT_EQ(ns % 1000, 0u);  // a microsecond clock
  EXPECT_LE(ns / 1000000, ms);
  EXPECT_LE(ms / 1000, s);
  // Allows for one second boundary crossed between the first and the last reading.
  EXPECT_LE(s - ns / 1000000000, 1u);

  uint64_t previous = instrument::GetSystemTicks();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = instrument::GetSystemTicks();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(SystemClock, FakeClockAdvancesBySleepsInsteadOfBlocking) {
  instrument::UseFakeClockForTesting(1700000000123456789ull, 5000);
  // The 789 ns below a microsecond are dropped, as on the real clock.
  EXPECT_EQ(instrument::GetEpochNanos(), 1700000000123456000ull);
  EXPECT_EQ(instrument::GetEpochMillis(), 1700000000123ull);
  EXPECT_EQ(instrument::GetEpochSeconds(), 1700000000ull);
  EXPECT_EQ(instrument::GetSystemTicks(), 5000u);

  instrument::SystemSleep(15000);  // returns at once
  // A negative sleep moves nothing: the ticks are 5000 + 15000.
  instrument::SystemSleep(-5);
  EXPECT_EQ(instrument::GetSystemTicks(), 20000u);
  EXPECT_EQ(instrument::GetEpochSeconds(), 1700000015ull);
  instrument::AdvanceFakeClockForTesting(250);
  EXPECT_EQ(instrument::GetSystemTicks(), 20250u);
  instrument::UseRealClockForTesting();
  EXPECT_GT(instrument::GetEpochSeconds(), 1700000015ull);
}

// Microsecond sleeps move the fake clock by what they ask; the hook hears
// of each millisecond they complete, once.
TEST(SystemClock, FakeMicrosecondSleepsTellTheHookOfWholeMilliseconds) {
  instrument::UseFakeClockForTesting(0, 7);
  uint64_t heard = 0;
  instrument::SetFakeSleepHookForTesting([&](uint64_t ms) { heard += ms; });
  for (int i = 0; i < 25; ++i) instrument::SystemSleepMicros(100);  // 2.5 ms
  instrument::SystemSleepMicros(0);
  // 7 ms + 2.5 ms is 9.5 ms, truncated to 9.
  EXPECT_EQ(instrument::GetSystemTicks(), 9u);
  EXPECT_EQ(instrument::GetEpochNanos(), 2500000u);
  // The 10th and 20th sleeps each complete a millisecond; the last 500 us stay pending.
  EXPECT_EQ(heard, 2u);
  instrument::SystemSleepMicros(1500);  // to 11 ms
  instrument::SystemSleep(3);
  // The pending 0.5 ms and the 1.5 ms complete two more, then the 3 ms sleep adds three: 2 + 2 +
  // 3.
  EXPECT_EQ(heard, 7u);
  EXPECT_EQ(instrument::GetSystemTicks(), 14u);
  instrument::UseRealClockForTesting();
}

TEST(SystemClock, RealSleepBlocks) {
  const uint64_t start = instrument::GetSystemTicks();
  instrument::SystemSleep(20);
  EXPECT_GE(instrument::GetSystemTicks() - start, 19u);  // the tick conversion truncates
}

TEST(ThreadPriority, RequestsRunWithoutPrivilege) {
  // CI has no real-time privilege: the request may be refused, but must not
  // disturb the thread.
  bool ran = false;
  std::thread worker([&] { ran = true; });
  const int result = instrument::SetThreadPriorityTimeCritical(worker);
  instrument::SetThreadPriorityAboveNormal(worker);
  instrument::SetThreadName(worker, "ZR Sweep USB Thread");
  // The join orders the worker's write to ran before the read below.
  worker.join();
  EXPECT_TRUE(ran);
  // ESRCH is accepted because the worker may already have finished when the request is made.
  EXPECT_TRUE(result == 0 || result == EPERM || result == ESRCH) << result;
}

}  // namespace

}  // namespace instrument_test
