#pragma once

// The clock behind FT_Read's time-out. Tests replace it
// (ftd2xx_test_hooks.h), so that a read that times out costs no real time.

#include <cstdint>

namespace ftd2xx {

std::uint64_t ReadClockMillis();

// The pause between two polls of a bridge that had nothing to deliver.
void ReadClockPause();

}  // namespace ftd2xx
