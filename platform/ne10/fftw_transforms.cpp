#include "platform/ne10/fftw_transforms.h"

#include <initializer_list>

namespace platform::fftw {

bool ComplexTransform::Plan(int n, Transform direction) {
  for (const bool inPlace : {false, true}) {
    for (const bool aligned : {false, true}) {
      const PlanSlot* plan = SharedPlanSlot({direction, n, inPlace, aligned});
      if (!plan) {
        return false;
      }
      plans_[inPlace][aligned] = plan;
    }
  }
  return true;
}

bool OutOfPlaceComplexTransform::Plan(int n, Transform direction) {
  for (const bool aligned : {false, true}) {
    const PlanSlot* plan = SharedPlanSlot({direction, n, false, aligned});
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
