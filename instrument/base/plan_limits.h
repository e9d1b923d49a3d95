#pragma once

// The one bound on what a measurement plan may allocate, applied by every
// library's configure before it allocates: a plan past it is refused with the
// library's configuration status, so that a client gets a status rather than
// a process killed later for memory, or a point count wrapped in an int.
//
// Why these figures: the largest sweeps a unit's span and narrowest RBW allow
// reach billions of points (gigabytes a trace), which no display or client
// can use and which a 32-bit point count cannot hold. 2^26 points a trace
// (64 Mi, 256 MiB of floats) is well above any sweep a unit's own software
// plans, and 1 GiB over all of a plan's buffers leaves a host of modest
// memory room for the rest of the process and a second unit.

#include <cmath>
#include <cstdint>

namespace instrument {

inline constexpr std::int64_t kMaxPlanPoints = std::int64_t{1} << 26;
inline constexpr std::int64_t kMaxPlanBytes = std::int64_t{1} << 30;

// Whether a plan of `points` points per trace, whose buffers take
// `bytesPerPoint` bytes per point in all, is within the bound. Takes doubles
// so that a count computed from a span and an RBW is checked before any cast
// to an integer; non-finite or negative counts never fit.
inline bool PlanFits(double points, double bytesPerPoint) {
  if (!std::isfinite(points) || !std::isfinite(bytesPerPoint) || points < 0 || bytesPerPoint < 0) {
    return false;
  }
  return points <= static_cast<double>(kMaxPlanPoints) &&
         points * bytesPerPoint <= static_cast<double>(kMaxPlanBytes);
}

}  // namespace instrument
