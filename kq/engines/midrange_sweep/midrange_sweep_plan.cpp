/*
 * Turns a native start and stop frequency into the LO steps to measure, the FFT bins kept from
 * each and the firmware loops that cover them. The bin grid and step range come first, since
 * AddLoops lays out the loops from them. Loop order is also the order of the steps in the sample
 * buffer.
 */
#include "kq/engines/midrange_sweep/midrange_sweep_plan.h"

#include <cmath>

#include "kq/core/model/streams.h"

namespace kq {
namespace {

constexpr double kFirstStepOffsetHz = 10.76e6;
constexpr double kLastStepOffsetHz = 10.64e6;

// Loops of kLoopSteps from `first` covering `steps`, appended to the plan.
bool AddLoops(int first, int steps, MidrangeSweepPlan* plan) {
  for (int done = 0; done < steps; done += MidrangeSweepPlan::kLoopSteps) {
    if (plan->loops == MidrangeSweepPlan::kMaxLoops) return false;
    plan->loopFirstStep[plan->loops] = first + done;
    // The last loop takes the rest: 600 steps become loops of 250, 250 and 100.
    plan->loopSteps[plan->loops] = std::min(MidrangeSweepPlan::kLoopSteps, steps - done);
    ++plan->loops;
  }
  return true;
}

}  // namespace

bool PlanMidrangeSweep(int fftSize, double sampleRate, double startHz, double stopHz, bool reject,
                      MidrangeSweepPlan* plan) {
  MidrangeSweepPlan p;
  if (fftSize > 1) {
    // Raw bins of 3000 Hz give round(66.67) = 67 per step, and the width becomes 2985.07 Hz.
    p.binsPerStep = static_cast<int>(std::floor(MidrangeSweepPlan::kStepHz / (sampleRate / fftSize) + 0.5));
    p.binWidth = MidrangeSweepPlan::kStepHz / p.binsPerStep;
  }
  p.firstStep = static_cast<int>(std::floor((startHz + kFirstStepOffsetHz) / MidrangeSweepPlan::kStepHz));
  p.lastStep = static_cast<int>(std::ceil((stopHz + kLastStepOffsetHz) / MidrangeSweepPlan::kStepHz));
  p.gridOrigin = p.firstStep * MidrangeSweepPlan::kStepHz - kNominalIFHz - (p.binsPerStep / 2) * p.binWidth;
  p.firstOutputBin = static_cast<int>(std::floor((startHz - p.gridOrigin) / p.binWidth + 0.5));
  p.spanSteps = p.lastStep - p.firstStep + 1;
  bool fits = true;
  if (!reject) {
    p.totalSteps = p.spanSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep, p.spanSteps, &p);
  } else if (p.spanSteps > MidrangeSweepPlan::kLargestTwoLoopSpan) {
    p.totalSteps = p.spanSteps + MidrangeSweepPlan::kImageSteps;
    p.imageDistance = MidrangeSweepPlan::kImageSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep - MidrangeSweepPlan::kImageSteps, p.totalSteps, &p);
  } else {
    p.twoLoopImage = true;
    p.totalSteps = 2 * p.spanSteps;
    // A distance in the buffer, not in LO steps: the loops lie back to back, so with 7 steps the
    // primary of step 0 is slot 7, though its LO is 107 steps higher.
    p.imageDistance = p.spanSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep - MidrangeSweepPlan::kImageSteps, p.spanSteps, &p) &&
           AddLoops(p.firstStep, p.spanSteps, &p);
  }
  *plan = p;
  return fits;
}

}  // namespace kq
