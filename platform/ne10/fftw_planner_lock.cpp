/*
 * Returns one shared mutex already locked; the returned object releases it.
 */
#include "platform/ne10/fftw_planner_lock.h"

namespace platform {

std::unique_lock<std::mutex> LockFftwPlanner() {
  static std::mutex planner;
  return std::unique_lock<std::mutex>(planner);
}

}  // namespace platform
