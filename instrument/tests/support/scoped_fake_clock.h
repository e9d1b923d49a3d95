#pragma once

// Pauses and clocks on the fake clock for the object's life, so that a
// 3-second preset or a 2-second erase takes no real time. The wall clock
// starts in 2023 by default: a wall clock of 0 would read as "not anchored
// yet" to the time base.

#include <cstdint>

#include "instrument/base/clock_test_hooks.h"

namespace instrument_test {

class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(uint64_t epochNanos = 1'700'000'000'000'000'000ull, uint64_t ticks = 0) {
    instrument::UseFakeClockForTesting(epochNanos, ticks);
  }
  ~ScopedFakeClock() { instrument::UseRealClockForTesting(); }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
};

}  // namespace instrument_test
