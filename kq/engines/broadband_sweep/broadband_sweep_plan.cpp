/*
 * Lays out a sweep as LO steps and splits them into consecutive segments. The steps exceed the
 * points by 2p, so that the last point still has its partner reading.
 */
#include "kq/engines/broadband_sweep/broadband_sweep_plan.h"

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// Floor division for step arithmetic that may go below zero.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

BroadbandSweepPlan PlanBroadbandSweep(double startHz, double stopHz, int deviceType) {
  BroadbandSweepPlan plan;
  plan.firstMHz = static_cast<int>(std::floor(startHz / 1e6 + 0.5));
  const int stopMHz = static_cast<int>(std::floor(stopHz / 1e6 + 0.5));
  plan.spanMHz = std::max(0, stopMHz - plan.firstMHz);
  plan.imageSteps = deviceType == 4 ? 21 : 12;
  const int p = plan.imageSteps;
  plan.firstStep = 3 * FloorDiv(plan.firstMHz, 3) + 2 - 3 * p;
  plan.totalSteps = 2 * p + 1 + (plan.spanMHz + 2) / 3;
  plan.points = (plan.spanMHz + 2) / 3 + 1;
  const int wanted = (plan.totalSteps + BroadbandSweepPlan::kSegmentSteps - 1) / BroadbandSweepPlan::kSegmentSteps;
  // At least two segments are planned, and the last takes the remainder. For 1000 to 1100 MHz on
  // type 4, 77 steps give wanted = 1, raised to 2, and segments of 38 and 39 steps.
  plan.segments = std::clamp(wanted, 2, BroadbandSweepPlan::kMaxSegments);
  const int perSegment = plan.totalSteps / plan.segments;
  for (int i = 0; i < plan.segments; ++i) {
    plan.segmentFirstStep[i] = plan.firstStep + 3 * perSegment * i;
    plan.segmentSteps[i] = i + 1 < plan.segments ? perSegment : plan.totalSteps - perSegment * i;
  }
  return plan;
}

}  // namespace kq
