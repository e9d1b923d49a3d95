#pragma once

// WakeSignal: wakes one sleeping thread when another has queued it work.
//
// std::counting_semaphore and std::atomic::wait, as libstdc++ builds them,
// spin and call sched_yield before they sleep, and make a system call on
// every release whether or not anyone sleeps. A thread that is woken a few
// times per sweep then burns much of its time on the core that the caller's
// own program needs. This one sleeps at once and costs no system call to
// signal a thread that is not asleep.
//
// It is a futex word of its own rather than a mutex and a condition
// variable: glibc's condition wait takes its mutex back marked as contended,
// so the woken thread's next unlock made a futex call that woke nobody, one
// more system call per wake-up (the transfer thread is woken at every sweep,
// and system calls are dear in a virtual machine).
//
// Signals do not count: Notify on a signal already set changes nothing, and
// one Wait consumes every Notify before it. The woken thread must look for
// its work itself, all of it, as a thread woken once for several queued
// items must.
//
// Threading: any number of threads may Notify; one thread Waits. The owner
// destroys the signal only once no Notify is under way.

#include <atomic>
#include <cstdint>

namespace instrument {

class WakeSignal {
 public:
  void Notify() {
    // Release: the work queued before is seen by the woken thread.
    if (state_.exchange(kSet, std::memory_order_acq_rel) == kAsleep) WakeWaiter();
  }

  // Sleeps until the signal is set, and clears it.
  void Wait() {
    for (;;) {
      if (state_.exchange(kClear, std::memory_order_acq_rel) == kSet) return;
      // A Notify between the two steps leaves the word set: the exchange
      // fails, or the kernel finds the word changed and does not sleep.
      uint32_t expected = kClear;
      if (state_.compare_exchange_strong(expected, kAsleep, std::memory_order_acq_rel)) SleepWhileAsleep();
    }
  }

 private:
  enum : uint32_t { kClear = 0, kSet = 1, kAsleep = 2 };

  // futex(2) on state_: sleeps while it holds kAsleep (returns at once if it
  // does not, and may return spuriously); wakes the one thread sleeping.
  void SleepWhileAsleep();
  void WakeWaiter();

  std::atomic<uint32_t> state_{kClear};
};

}  // namespace instrument
