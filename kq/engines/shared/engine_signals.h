#pragma once

// ReadySignal: hand-over between an engine's worker and its callers. A flag
// that one side raises and the other waits for and takes, under its own
// mutex; closing it wakes every waiter for good, so a destructor can stop a
// wait that the worker will never end (getter_gate.h then lets the woken
// getter leave before the engine's members go).

#include <condition_variable>
#include <mutex>

namespace kq {

class ReadySignal {
 public:
  // Sets the flag; wakes the waiters if it was clear.
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!raised_) {
      raised_ = true;
      changed_.notify_all();
    }
  }
  // Waits until the flag is set or the signal closed, then clears the flag.
  // False when the signal was closed.
  bool WaitAndTake() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return raised_ || closed_; });
    raised_ = false;
    return !closed_;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
  bool closed_ = false;
};

}  // namespace kq
