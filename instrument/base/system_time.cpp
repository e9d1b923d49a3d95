/*
 * Reads the system clocks and sleeps, or, while a flag is set, serves both from two atomic
 * nanosecond counters that sleeping pushes forward. The wall-clock getters all scale one
 * microsecond reading. A fake sleep moves the counters first and runs the hook afterwards, so the
 * hook sees the later time.
 */
#include "instrument/base/system_time.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "instrument/base/clock_test_hooks.h"

namespace instrument {

namespace {

// The fake clock of the tests; read on every call, so kept lock-free.
std::atomic<bool> g_fakeClock{false};
std::atomic<uint64_t> g_fakeEpochNanos{0};
std::atomic<uint64_t> g_fakeTicksNanos{0};

constexpr uint64_t kNanosPerMilli = 1000000;

struct SleepHook {
  std::mutex mutex;
  std::function<void(uint64_t)> hook;  // guarded by mutex
};

// Never destroyed: the threads of a unit still open sleep on while the
// process exits.
SleepHook& TheSleepHook() {
  static SleepHook* const sleepHook = new SleepHook;
  return *sleepHook;
}

// Copies the hook under the lock but calls it after release, so a hook may install another without
// deadlocking. A copy already taken can still run after its replacement.
void CallSleepHook(uint64_t millis) {
  std::function<void(uint64_t)> hook;
  {
    SleepHook& sleepHook = TheSleepHook();
    std::lock_guard lock(sleepHook.mutex);
    hook = sleepHook.hook;
  }
  if (hook) hook(millis);
}

uint64_t EpochMicros() {
  if (g_fakeClock.load(std::memory_order_relaxed)) return g_fakeEpochNanos.load() / 1000;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

uint64_t GetEpochNanos() { return EpochMicros() * 1000; }

uint64_t GetEpochMillis() { return EpochMicros() / 1000; }

uint64_t GetEpochSeconds() { return EpochMicros() / 1000000; }

uint64_t GetSystemTicks() {
  if (g_fakeClock.load(std::memory_order_relaxed)) return g_fakeTicksNanos.load() / kNanosPerMilli;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast drops the fraction: 12 s and 345678901 ns give 12345.678901, returned as 12345.
  return static_cast<uint64_t>(static_cast<double>(ts.tv_sec) * 1000.0 +
                               static_cast<double>(ts.tv_nsec) / 1e6);
}

void SystemSleep(int ms) {
  // Must precede the casts below, which would turn a negative ms into a huge unsigned advance.
  if (ms <= 0) return;
  if (g_fakeClock.load(std::memory_order_relaxed)) {
    AdvanceFakeClockForTesting(static_cast<uint64_t>(ms));
    CallSleepHook(static_cast<uint64_t>(ms));
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemSleepMicros(long us) {
  if (us <= 0) return;
  if (g_fakeClock.load(std::memory_order_relaxed)) {
    const uint64_t nanos = static_cast<uint64_t>(us) * 1000;
    g_fakeEpochNanos += nanos;
    const uint64_t before = g_fakeTicksNanos.fetch_add(nanos);
    // Counts millisecond boundaries passed, so short sleeps add up: from 900000 ns, 200 us reaches
    // 1100000 ns and crosses one. fetch_add gives each of several sleepers its own starting point,
    // so no boundary is counted twice.
    const uint64_t crossed = (before + nanos) / kNanosPerMilli - before / kNanosPerMilli;
    if (crossed > 0) CallSleepHook(crossed);
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void UseFakeClockForTesting(uint64_t epochNanos, uint64_t ticksMillis) {
  g_fakeEpochNanos = epochNanos;
  g_fakeTicksNanos = ticksMillis * kNanosPerMilli;
  g_fakeClock = true;
}

void AdvanceFakeClockForTesting(uint64_t millis) {
  // Two separate additions: a concurrent reader can see the wall time advanced before the ticks.
  g_fakeEpochNanos += millis * kNanosPerMilli;
  g_fakeTicksNanos += millis * kNanosPerMilli;
}

void SetFakeWallClockForTesting(uint64_t epochNanos) { g_fakeEpochNanos = epochNanos; }

void UseRealClockForTesting() {
  g_fakeClock = false;
  SetFakeSleepHookForTesting({});
}

void SetFakeSleepHookForTesting(std::function<void(uint64_t millis)> hook) {
  SleepHook& sleepHook = TheSleepHook();
  std::lock_guard lock(sleepHook.mutex);
  sleepHook.hook = std::move(hook);
}

}  // namespace instrument
