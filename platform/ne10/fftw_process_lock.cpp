/*
 * Holds an exclusive flock on the running executable's file while the object lives.
 */
#include "platform/ne10/fftw_process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform::fftw {

// Each open locks separately, so threads exclude each other too, and nesting two on one thread
// deadlocks.
ProcessPlannerLock::ProcessPlannerLock() : fd_(open("/proc/self/exe", O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) {
    return;
  }
  int locked;
  do {
    locked = flock(fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd_);
    fd_ = -1;
  }
}

ProcessPlannerLock::~ProcessPlannerLock() {
  if (fd_ >= 0) {
    close(fd_);  // releases the lock
  }
}

}  // namespace platform::fftw
