#include "kq/engines/midrange_sweep/midrange_sweep_plan.h"

#include <cmath>

#include "kq/core/model/streams.h"

namespace kq {
namespace {

constexpr double kFirstStepOffsetHz = 10.76e6;
constexpr double kLastStepOffsetHz = 10.64e6;

// Loops of kLoopSteps from `first` covering `steps`, appended to the plan.
bool AddLoops(int first, int steps, MidrangePlan* plan) {
  for (int done = 0; done < steps; done += MidrangePlan::kLoopSteps) {
    if (plan->loops == MidrangePlan::kMaxLoops) return false;
    plan->loopFirstStep[plan->loops] = first + done;
    plan->loopSteps[plan->loops] = std::min(MidrangePlan::kLoopSteps, steps - done);
    ++plan->loops;
  }
  return true;
}

}  // namespace

bool MakeMidrangePlan(int fftSize, double sampleRate, double startHz, double stopHz, bool reject,
                      MidrangePlan* plan) {
  MidrangePlan p;
  if (fftSize > 1) {
    p.binsPerStep = static_cast<int>(std::floor(MidrangePlan::kStepHz / (sampleRate / fftSize) + 0.5));
    p.binWidth = MidrangePlan::kStepHz / p.binsPerStep;
  }
  p.firstStep = static_cast<int>(std::floor((startHz + kFirstStepOffsetHz) / MidrangePlan::kStepHz));
  p.lastStep = static_cast<int>(std::ceil((stopHz + kLastStepOffsetHz) / MidrangePlan::kStepHz));
  p.gridOrigin = p.firstStep * MidrangePlan::kStepHz - kNominalIFHz - (p.binsPerStep / 2) * p.binWidth;
  p.firstOutputBin = static_cast<int>(std::floor((startHz - p.gridOrigin) / p.binWidth + 0.5));
  p.spanSteps = p.lastStep - p.firstStep + 1;
  bool fits = true;
  if (!reject) {
    p.totalSteps = p.spanSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep, p.spanSteps, &p);
  } else if (p.spanSteps > MidrangePlan::kLargestTwoLoopSpan) {
    p.totalSteps = p.spanSteps + MidrangePlan::kImageSteps;
    p.imageDistance = MidrangePlan::kImageSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep - MidrangePlan::kImageSteps, p.totalSteps, &p);
  } else {
    p.twoLoopImage = true;
    p.totalSteps = 2 * p.spanSteps;
    p.imageDistance = p.spanSteps;
    p.processedSteps = p.spanSteps;
    fits = AddLoops(p.firstStep - MidrangePlan::kImageSteps, p.spanSteps, &p) &&
           AddLoops(p.firstStep, p.spanSteps, &p);
  }
  *plan = p;
  return fits;
}

}  // namespace kq
