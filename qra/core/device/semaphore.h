#pragma once

// A counting semaphore (mutex, condition variable, count) between the
// device's client, filter and transmit threads: one post per queue entry,
// one per completed clear-queue entry, and one at close to wake a waiter.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qra {

class Semaphore {
 public:
  void Post() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    wake_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return count_ > 0; });
    --count_;
  }

  // True (and one count taken) when the count became positive within `ms`.
  bool WaitWithTimeout(int ms) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count_ > 0; })) {
      return false;
    }
    --count_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  long count_ = 0;  // guarded by mutex_
};

}  // namespace qra
