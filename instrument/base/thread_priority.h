#pragma once

// Scheduling of the libraries' I/O and worker threads. Both priorities ask for
// first-in-first-out real-time scheduling at priority 10, which the system
// grants only with the privilege for it; callers ignore the result, and a
// refused request leaves the thread at normal priority (as on CI machines).

#include <thread>

namespace instrument {

// Return the result of pthread_setschedparam: 0 when granted.
int SetThreadPriorityAboveNormal(std::thread& thread);  // worker threads
int SetThreadPriorityTimeCritical(std::thread& thread); // transfer threads
// The same class at the highest priority it has: for the one I/O thread that
// alone keeps a unit's continuous stream from overrunning (the wz interface
// thread).
int SetThreadPriorityRealTime(std::thread& thread);

// Thread names are accepted for the engines' bookkeeping but not set: several
// exceed the 15 characters the system allows.
void SetThreadName(std::thread& thread, const char* name);
void SetThreadName(unsigned int threadId, const char* name);

}  // namespace instrument
