#include "kq/engines/fast/fast_sweep_plan.h"

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// The start and stop steps: the first step whose bins reach the start, the
// last whose bins reach the stop.
constexpr double kStartIndexOffset = 10760000.0;
constexpr double kStopIndexOffset = 10640000.0;
constexpr double kSegmentSpanHz = FastSweepPlan::kStepHz * FastSweepPlan::kStepsPerSegment;

}  // namespace

FastSweepPlan FastSweepPlan::Make(double nativeStart, double nativeStop, double nativeSpan, bool reject) {
  FastSweepPlan plan;
  plan.startIndex = static_cast<int>(std::floor((nativeStart + kStartIndexOffset) / kStepHz));
  const int stopIndex = static_cast<int>(std::ceil((nativeStop + kStopIndexOffset) / kStepHz));
  const int totalSteps = stopIndex - plan.startIndex + 1;
  const int segmentCount = std::max(1, static_cast<int>(std::ceil(nativeSpan / kSegmentSpanHz)));
  plan.imageLead = reject ? kStepsPerSegment : 0;

  const int firstStart = plan.startIndex - plan.imageLead;
  if (segmentCount == 1) {
    plan.segments.push_back({firstStart, totalSteps + plan.imageLead});
  } else {
    // Segments follow one another without a gap: the packets of the last
    // 107 steps stay in the ring across a segment boundary.
    plan.segments.push_back({firstStart, plan.imageLead + kStepsPerSegment});
    for (int s = 1; s < segmentCount - 1; ++s) {
      plan.segments.push_back({plan.startIndex + s * kStepsPerSegment, kStepsPerSegment});
    }
    plan.segments.push_back({plan.startIndex + (segmentCount - 1) * kStepsPerSegment,
                             totalSteps - kStepsPerSegment * (segmentCount - 1)});
  }
  Segment& first = plan.segments.front();
  if (first.firstIndex < kLowestSteppedIndex) {
    plan.lowFreqSteps = kLowestSteppedIndex - first.firstIndex;
    first.firstIndex = kLowestSteppedIndex;
    first.steps -= plan.lowFreqSteps;
  }
  return plan;
}

int FastSweepPlan::LowestStoreBuffer() const { return std::min(0, kLowFreqBuffers - lowFreqSteps); }

int FastSweepPlan::StoreBuffers() const { return kLowFreqBuffers - LowestStoreBuffer(); }

}  // namespace kq
