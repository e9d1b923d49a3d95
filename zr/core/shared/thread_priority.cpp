/*
 * Puts threads under the SCHED_FIFO policy at priority 10, the same for both priority functions,
 * which return 0 or the pthread error number. The two naming functions do nothing.
 */
#include "zr/core/shared/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace {

int SetRealTimePriority(std::thread& thread) {
  sched_param param{};
  param.sched_priority = 10;
  return pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

}  // namespace

int SetThreadPriorityAboveNormal(std::thread& thread) { return SetRealTimePriority(thread); }

int SetThreadPriorityTimeCritical(std::thread& thread) { return SetRealTimePriority(thread); }

void SetThreadName(std::thread& /*thread*/, const char* /*name*/) {}

void SetThreadName(unsigned int /*threadId*/, const char* /*name*/) {}
