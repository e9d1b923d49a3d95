#pragma once

// WakeSignal: wakes one sleeping thread when another has queued it work.
//
// std::counting_semaphore and std::atomic::wait, as libstdc++ builds them,
// spin and call sched_yield before they sleep, and make a system call on
// every release whether or not anyone sleeps. A thread that is woken a few
// times per sweep then burns much of its time on the core that the caller's
// own program needs. This one sleeps at once (a mutex and a condition
// variable, neither of which spins) and costs no system call to signal a
// thread that is not asleep.
//
// Signals do not count: Notify on a signal already set changes nothing, and
// one Wait consumes every Notify before it. The woken thread must look for
// its work itself, all of it, as a thread woken once for several queued
// items must.
//
// Threading: any number of threads may Notify; one thread Waits. The owner
// destroys the signal only once no Notify is under way.

#include <condition_variable>
#include <mutex>

namespace instrument {

class WakeSignal {
 public:
  void Notify() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    // Outside the lock, so that the woken thread does not wake into a
    // mutex still held and sleep once more.
    wake_.notify_one();
  }

  // Sleeps until the signal is set, and clears it.
  void Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return set_; });
    set_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool set_ = false;  // guarded by mutex_
};

}  // namespace instrument
