#pragma once

// Wall-clock and monotonic time and sleeping for the device libraries. Every
// sleep and clock reading of the libraries goes through these functions, so
// that tests can replace them (clock_test_hooks.h) and a 3-second preset or a
// 15-second network reset does not slow a test suite.

#include <cstdint>

namespace instrument {

// The wall clock in nanoseconds since 1970-01-01 UTC, at microsecond
// resolution (time stamps of data blocks, packets and GPS records).
uint64_t GetEpochNanos();
// The wall clock in milliseconds and in whole seconds since 1970-01-01 UTC.
uint64_t GetEpochMillis();
uint64_t GetEpochSeconds();

// The monotonic clock in milliseconds, for ages and time-outs: unaffected by
// wall-clock changes, so it never goes backwards.
uint64_t GetSystemTicks();

// Blocks the calling thread for ms milliseconds; nothing for ms <= 0.
void SystemSleep(int ms);
// Blocks the calling thread for us microseconds; nothing for us <= 0. For the
// short waits of a read that polls a device, which a whole millisecond would
// stretch many times over.
void SystemSleepMicros(long us);

}  // namespace instrument
