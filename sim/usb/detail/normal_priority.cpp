#include "sim/usb/detail/normal_priority.h"

#include <pthread.h>

namespace sim::usb::detail {

NormalPriorityScope::NormalPriorityScope() {
  const pthread_t self = pthread_self();
  if (pthread_getschedparam(self, &policy_, &param_) != 0) return;
  if (policy_ != SCHED_FIFO && policy_ != SCHED_RR) return;
  const sched_param normal{};
  lowered_ = pthread_setschedparam(self, SCHED_OTHER, &normal) == 0;
}

NormalPriorityScope::~NormalPriorityScope() {
  // Raising it again needs the same right that raised it first; should that
  // be gone, the thread carries on at normal priority.
  if (lowered_) (void)pthread_setschedparam(pthread_self(), policy_, &param_);
}

}  // namespace sim::usb::detail
