#pragma once

// Removes the jitter of the GPS receiver's PPS edges from the clock count that
// a unit's time stamps are measured from. Used only while the unit's timebase
// is disciplined to GPS: then one second is 250e6 ticks of the unit's clock on
// average, and each edge's deviation from that is jitter. The smoothed edge is
// the latest edge less its accumulated deviation from whole seconds, plus the
// mean of that deviation over the last 30 edges, so that a steady offset
// between the receiver and the disciplined clock stays in.
//
// Not thread-safe: the GPS reader calls it under its own lock.

#include <array>
#include <cstdint>
#include <optional>

namespace zr {

class PpsSmoother {
 public:
  static constexpr int kHistoryLength = 30;  // edges (seconds)
  // Accumulated deviation (ticks, 4 ns each) beyond which the edges no longer
  // follow the clock (a missed or spurious edge, a discipline slip): the
  // smoothing starts over. Bounded both ways, or a single spurious edge would
  // leave its half-second deviation in every later time stamp.
  static constexpr int64_t kMaxAccumulatedError = 1000;

  // The smoothed clock count of the edge latched at ppsCounter. The first
  // edge after construction or Reset is taken as it is.
  uint32_t Smooth(uint32_t ppsCounter);
  void Reset();

 private:
  std::array<int64_t, kHistoryLength> history_{};  // accumulated deviation after each edge
  int oldest_ = 0;                                 // history entry the next edge replaces
  std::optional<uint32_t> lastEdge_;
  int64_t accumulatedError_ = 0;  // ticks
};

}  // namespace zr
