#pragma once

// The binary semaphore of the wz engines: a flag that counts to one. A post
// on a set flag is absorbed, so a producer that posts twice before the
// consumer waits wakes it once.
//
// Any thread may post or wait. An engine that stops posts every semaphore it
// owns, so that no thread stays blocked, and joins its threads before the
// semaphores are destroyed: a waiter must never be inside Wait when the
// destructor runs.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wz {

class semaphore {
 public:
  semaphore() = default;
  semaphore(const semaphore&) = delete;
  semaphore& operator=(const semaphore&) = delete;
  ~semaphore() {
    std::lock_guard lock(mutex_);
    ready_.notify_all();
  }

  // Sets the flag and wakes every waiter; nothing when it is already set.
  void post() {
    std::lock_guard lock(mutex_);
    if (flag_) return;
    flag_ = true;
    ready_.notify_all();
  }

  // Blocks until the flag is set, then clears it.
  void wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return flag_; });
    flag_ = false;
  }

  // Clears the flag. Only while no thread waits and none posts, as an
  // engine that has joined its threads does before it starts a new round.
  void reset() {
    std::lock_guard lock(mutex_);
    flag_ = false;
  }

  // wait() for at most `timeout`: true when the flag was set (and is now
  // cleared), false when the time ran out.
  template <typename Rep, typename Period>
  bool try_acquire_for(const std::chrono::duration<Rep, Period>& timeout) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return flag_; })) return false;
    flag_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool flag_ = false;  // guarded by mutex_
};

}  // namespace wz
