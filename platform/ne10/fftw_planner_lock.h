#pragma once

// FFTW's planner (plan creation and destruction, wisdom) keeps global state and
// is not thread-safe; only executing an existing plan is. Every FFTW planner
// call of this project, in any precision, is made while holding this lock, so
// that engines constructing FFT objects on different threads cannot corrupt
// the planner. Execution never takes it.

#include <mutex>

namespace platform {

std::unique_lock<std::mutex> LockFftwPlanner();

}  // namespace platform
