/*
 * Runs slow measurements one by one on a worker thread fed from a queue. Request appends keys and
 * starts the thread when first needed. Run takes the front key and calls the callback with the
 * mutex released, so requests are not held up meanwhile. Every wait shares one condition variable,
 * with its own predicate.
 */
#include "platform/ne10/fftw_background_measurer.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace platform::fftw {

BackgroundMeasurer::BackgroundMeasurer(std::function<void(const PlanKey&)> measure) : measure_(std::move(measure)) {}

BackgroundMeasurer::~BackgroundMeasurer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundMeasurer::Request(const PlanKey& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  if (std::find(queue_.begin(), queue_.end(), key) != queue_.end()) return true;
  if (!thread_.joinable()) {
    try {
      // The new thread blocks on mutex_ until this call returns, so it finds the key already
      // queued.
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  queue_.push_back(key);
  changed_.notify_all();
  return true;
}

void BackgroundMeasurer::CancelAndWait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The key being measured stays at the front until its measurement ends.
  queue_.erase(busy_ ? queue_.begin() + 1 : queue_.begin(), queue_.end());
  changed_.wait(lock, [this] { return !busy_; });
}

void BackgroundMeasurer::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() || stopping_; });
}

void BackgroundMeasurer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const PlanKey key = queue_.front();
    busy_ = true;
    lock.unlock();
    try {
      measure_(key);
    } catch (const std::exception&) {
      // Out of memory while measuring: the estimated plan keeps serving.
    }
    lock.lock();
    busy_ = false;
    // Removed only now, so that a repeated request during the measurement finds its key and
    // WaitUntilIdle keeps waiting.
    queue_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace platform::fftw
