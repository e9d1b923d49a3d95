/*
 * Hands one task at a time to a sleeping thread: Start posts it under the mutex, Loop runs it
 * unlocked as lane 1, and Finish withdraws it or waits for its end.
 */
#include "platform/ne10/fftw_four_step_helper.h"

namespace platform::fftw {

FourStepHelper::FourStepHelper() : thread_([this] { Loop(); }) {}

FourStepHelper::~FourStepHelper() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  given_.notify_one();
  thread_.join();
}

void FourStepHelper::Start(Task task, const void* context) {
  {
    const std::lock_guard lock(mutex_);
    task_ = task;
    context_ = context;
  }
  given_.notify_one();
}

void FourStepHelper::Finish() {
  std::unique_lock lock(mutex_);
  if (!running_) {
    task_ = nullptr;
    return;
  }
  done_.wait(lock, [this] { return !running_; });
}

void FourStepHelper::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    given_.wait(lock, [this] { return stop_ || task_ != nullptr; });
    if (stop_) return;
    const Task task = task_;
    const void* context = context_;
    // Cleared in the same locked step that sets running_, so Finish cannot take a begun task for
    // one still waiting.
    task_ = nullptr;
    running_ = true;
    lock.unlock();
    task(context, 1);
    lock.lock();
    running_ = false;
    done_.notify_one();
  }
}

}  // namespace platform::fftw
