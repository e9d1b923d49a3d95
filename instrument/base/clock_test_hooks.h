#pragma once

// Test-only: never called by library code and not exported from any shared
// library.
//
// A fake clock for the time functions of system_time.h. While it is in use,
// GetEpoch* and GetSystemTicks read the fake clock, and SystemSleep(ms)
// advances it by ms at once instead of blocking (SystemSleepMicros(us) by
// us), so that a test can check how long the library paused without waiting
// for it. Thread-safe.

#include <cstdint>
#include <functional>

namespace instrument {

// Starts the fake clock at the given wall time (ns since 1970) and monotonic
// time (ms).
void UseFakeClockForTesting(uint64_t epochNanos, uint64_t ticksMillis);

// Advances the fake clock as a sleep would.
void AdvanceFakeClockForTesting(uint64_t millis);

// Sets the fake wall time alone, as a change of the system clock does; the
// monotonic time goes on from where it was.
void SetFakeWallClockForTesting(uint64_t epochNanos);

// Back to the system clocks and real sleeps; forgets the sleep hook.
void UseRealClockForTesting();

// Called after every sleep on the fake clock, on the sleeping thread, with
// the milliseconds slept (for a microsecond sleep: the whole milliseconds
// the monotonic clock passed, if any): a simulated instrument whose own
// clock must follow the host's pauses advances it there. Empty: none. Must
// be thread-safe when several threads sleep.
void SetFakeSleepHookForTesting(std::function<void(uint64_t millis)> hook);

}  // namespace instrument
