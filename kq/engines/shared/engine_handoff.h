#pragma once

// EngineHandoff: a one-shot signal from one engine thread to another (or to a
// getter), as every kq engine passes requests and results: a flag under a
// mutex with a condition variable. Two posts before the waiter runs count as
// one. A wait also ends when the engine stops, so that no thread or getter
// stays blocked while the engine is destroyed.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kq {

class EngineHandoff {
 public:
  explicit EngineHandoff(const std::atomic<bool>& running) : running_(running) {}

  void Post() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_ = true;
    }
    cv_.notify_all();
  }

  // Waits for a post and consumes it: true, or false when the engine stopped
  // first (a post that is already there is still consumed).
  bool Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return posted_ || !running_.load(); });
    const bool posted = posted_;
    posted_ = false;
    return posted;
  }

  // Wakes every waiter after the running flag was cleared.
  void Release() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
  }

 private:
  const std::atomic<bool>& running_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool posted_ = false;
};

}  // namespace kq
