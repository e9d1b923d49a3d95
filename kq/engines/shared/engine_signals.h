#pragma once

// Hand-over between an engine's worker and its callers.
//
// ReadySignal: a flag that one side raises and the other waits for and
// takes, under its own mutex; closing it wakes every waiter for good, so a
// destructor can stop a wait that the worker will never end.
//
// CallerGate: counts the callers inside a getter, so that a destructor that
// runs while a getter waits (on another thread) wakes it and lets it leave
// before the buffers it copies from go away.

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

class CallerGate {
 public:
  // Admits a caller unless the gate is closed; leaves on destruction.
  class Pass {
   public:
    explicit Pass(CallerGate& gate) : gate_(gate), admitted_(gate.Enter()) {}
    ~Pass() {
      if (admitted_) gate_.Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const { return admitted_; }

   private:
    CallerGate& gate_;
    const bool admitted_;
  };

  // Refuses callers from now on.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  // Returns once every admitted caller has left.
  void WaitUntilEmpty() {
    std::unique_lock<std::mutex> lock(mutex_);
    left_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  bool Enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    ++inside_;
    return true;
  }
  // Notifies under the lock: the destructor may free the gate as soon as it
  // sees the count reach zero.
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--inside_ == 0) left_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable left_;
  int inside_ = 0;
  bool closed_ = false;
};

}  // namespace kq
