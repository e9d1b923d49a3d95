#pragma once

// The broadband sweep's geometry. The firmware steps its LO in 3 MHz steps
// (step indices in MHz) and returns one detector reading per step. On the
// KQ30 models a tone lies one IF (p steps) above one step and one IF below
// another, so each point is taken from two readings 2p steps apart; the
// sweep is measured in segments of about 250 steps so that the trace fills
// in while the sweep runs. The same figures give every model its sweep
// length, so they are computed for the KQ10 models too.

#include <array>

namespace kq {

struct BroadbandSweepPlan {
  static constexpr int kMaxSegments = 100;
  static constexpr int kSegmentSteps = 250;

  int firstMHz = 0;    // S: the start, rounded to whole MHz
  int spanMHz = 0;     // n: stop - start in whole MHz
  int imageSteps = 0;  // p
  int firstStep = 0;   // b0, MHz
  int totalSteps = 0;  // N
  int points = 0;      // points a whole sweep produces
  int segments = 0;    // K
  std::array<int, kMaxSegments> segmentSteps{};
  std::array<int, kMaxSegments> segmentFirstStep{};  // MHz

  int SweepLength() const { return spanMHz + 1; }
};

// Start and stop in Hz; deviceType 4 has the wider image offset. The segment
// count is capped at kMaxSegments (spans far beyond any model's range then
// get longer segments).
BroadbandSweepPlan PlanBroadbandSweep(double startHz, double stopHz, int deviceType);

}  // namespace kq
