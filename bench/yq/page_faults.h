#pragma once

// Minor page faults of the whole process so far. Reported per iteration beside
// an engine's real-time factor: a streaming path that keeps touching fresh
// pages (memory handed back to the system and taken again) pays the kernel for
// every page, which a time profile shows only as kernel time.

#include <sys/resource.h>

#include <cstdint>

inline int64_t ProcessPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}
