#include "kq/arm/engines/fast_sweep/fast_segment_plan.h"

#include <algorithm>

#include "kq/engines/fast_sweep/fast_sweep_plan.h"

namespace kqarm {
namespace {

constexpr int kLowestSteppedIndex = kq::FastSweepPlan::kLowestSteppedIndex;
// The skip window keeps this many steps below the stop's image step and one
// step below the start measured.
constexpr int kSkipLowerMargin = 105;

}  // namespace

int FastSegmentPlan::StepsPerCommand(int packetLength) {
  return std::min(kMaxStepsPerCommand, kRunSamples / packetLength);
}

FastSegmentPlan PlanFastSegments(int startIndex, int stopIndex, int imageLead, int stepsPerCommand) {
  FastSegmentPlan plan;
  const int first = startIndex - imageLead;
  if (imageLead > 0 && stopIndex - startIndex + 1 < FastSegmentPlan::kSkipBelowSteps) {
    plan.skipLower = stopIndex - kSkipLowerMargin;
    plan.skipUpper = startIndex - 1;
  }
  if (first > stopIndex) {
    plan.segments.push_back({first, 0});
    return plan;
  }
  // Sized once: ceil(planned steps / P) + 2 covers the split at index 27.
  const int plannedSteps = stopIndex - first + 1;
  plan.segments.reserve((plannedSteps + stepsPerCommand - 1) / stepsPerCommand + 2);
  for (int index = first; index <= stopIndex; ++index) {
    if (plan.segments.empty() || plan.segments.back().steps == stepsPerCommand || index == kLowestSteppedIndex) {
      plan.segments.push_back({index, 0});
    }
    ++plan.segments.back().steps;
  }
  plan.lowSteps = std::max(0, kLowestSteppedIndex - first);
  for (const FastSegmentPlan::Segment& segment : plan.segments) {
    if (segment.firstIndex >= kLowestSteppedIndex) break;
    ++plan.lowSegments;
  }
  return plan;
}

}  // namespace kqarm
