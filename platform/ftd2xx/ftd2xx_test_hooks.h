#pragma once

// Test-only: never called by library code and not exported from any shared
// library.

#include <cstdint>
#include <functional>

// While on, FT_Read's time-out runs on a fake clock that advances 1 ms for
// each poll that found nothing, so a read that waits for its whole time-out
// returns at once. Thread-safe.
void UseFakeFtd2xxClockForTesting(bool on);

// Milliseconds the fake clock has advanced since it was switched on.
std::uint64_t Ftd2xxFakeClockMillisForTesting();

// While the fake clock is on, called with the milliseconds of each poll that
// found nothing (outside any lock), so that a simulated unit that streams as
// time passes also streams while a read waits. Empty: none. Thread-safe.
void SetFtd2xxReadPauseHookForTesting(std::function<void(std::uint64_t)> hook);
