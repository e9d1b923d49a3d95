#pragma once

// Test-only: never called by library code and not exported from any shared
// library.

#include <cstdint>

// While on, FT_Read's time-out runs on a fake clock that advances 1 ms for
// each poll that found nothing, so a read that waits for its whole time-out
// returns at once. Thread-safe.
void UseFakeFtd2xxClockForTesting(bool on);

// Milliseconds the fake clock has advanced since it was switched on.
std::uint64_t Ftd2xxFakeClockMillisForTesting();
