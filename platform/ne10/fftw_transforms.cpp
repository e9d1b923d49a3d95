/*
 * Fills the plan slots from which the header's Execute calls choose. Each complex Plan tries for a
 * four-step transform first, because having one decides how the whole-length plans are requested,
 * then looks up a slot per placement and alignment its class serves. A false return can leave the
 * slots partly filled, so Execute must wait for a true one.
 */
#include "platform/ne10/fftw_transforms.h"

#include <initializer_list>
#include <utility>

namespace platform::fftw {

std::unique_ptr<FourStepTransform> FourStepTransformFor(int n, Transform direction, int threads) {
  if (!ComputedInFourSteps(n)) return nullptr;
  auto fourStep = std::make_unique<FourStepTransform>();
  // Without memory for its scratch, FFTW's plan serves alone.
  return fourStep->Plan(n, direction, threads) ? std::move(fourStep) : nullptr;
}

bool ComplexTransform::Plan(int n, Transform direction) {
  fourStep_ = FourStepTransformFor(n, direction);
  // The flags double as indices: in place on unaligned arrays goes to plans_[1][0], where Execute
  // looks for it.
  for (const bool inPlace : {false, true}) {
    for (const bool aligned : {false, true}) {
      const PlanSlot* plan = SharedPlanSlot({direction, n, inPlace, aligned}, WholeLengthRequest(fourStep_));
      if (!plan) {
        return false;
      }
      plans_[inPlace][aligned] = plan;
    }
  }
  return true;
}

bool OutOfPlaceComplexTransform::Plan(int n, Transform direction) {
  fourStep_ = FourStepTransformFor(n, direction);
  for (const bool aligned : {false, true}) {
    const PlanSlot* plan = SharedPlanSlot({direction, n, false, aligned}, WholeLengthRequest(fourStep_));
    if (!plan) {
      return false;
    }
    plans_[aligned] = plan;
  }
  return true;
}

bool RealForwardTransform::Plan(int n) {
  for (const bool aligned : {false, true}) {
    const PlanSlot* plan = SharedPlanSlot({Transform::kRealForward, n, false, aligned});
    if (!plan) {
      return false;
    }
    plans_[aligned] = plan;
  }
  return true;
}

}  // namespace platform::fftw
