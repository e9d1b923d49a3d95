/*
 * Requests SCHED_FIFO scheduling through one helper that passes the pthread error code back
 * unchanged, so a refusal shows only in the return value. The naming functions do nothing.
 */
#include "instrument/base/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace instrument {

namespace {

int SetRealTimePriority(std::thread& thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

constexpr int kIoPriority = 10;

}  // namespace

int SetThreadPriorityAboveNormal(std::thread& thread) {
  return SetRealTimePriority(thread, kIoPriority);
}

int SetThreadPriorityTimeCritical(std::thread& thread) {
  return SetRealTimePriority(thread, kIoPriority);
}

int SetThreadPriorityRealTime(std::thread& thread) {
  // Asks the system for the top of the range; on Linux that is 99.
  return SetRealTimePriority(thread, sched_get_priority_max(SCHED_FIFO));
}

void SetThreadName(std::thread& /*thread*/, const char* /*name*/) {}

void SetThreadName(unsigned int /*threadId*/, const char* /*name*/) {}

}  // namespace instrument
