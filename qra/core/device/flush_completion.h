#pragma once

// The flushes the transmit thread has completed, and a client's wait for its
// own. Each flush takes a number when it queues its completion marker; the
// transmit thread counts the markers as it reaches them, in queue order, so a
// flush whose waiter an abort ended still counts when its marker comes and
// the next flush waits for its own marker only.
//
// Threads: Queued and Wait on the client thread, Complete on the transmit
// thread, Interrupt on any thread (an abort or close while a flush waits).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qra {

class FlushCompletion {
 public:
  // The number of the flush whose marker the client queues next.
  uint64_t Queued() {
    std::lock_guard lock(mutex_);
    return ++queued_;
  }
  // The transmit thread reached the next marker.
  void Complete() {
    {
      std::lock_guard lock(mutex_);
      ++completed_;
    }
    completedOrInterrupted_.notify_all();
  }
  // Until flush `number` is complete: true; false when Interrupt ended the
  // wait or came before it.
  bool Wait(uint64_t number) {
    std::unique_lock lock(mutex_);
    completedOrInterrupted_.wait(lock, [&] { return interrupted_ || completed_ >= number; });
    return !interrupted_;
  }
  // Ends a wait, and refuses waits until Resume.
  void Interrupt() {
    {
      std::lock_guard lock(mutex_);
      interrupted_ = true;
    }
    completedOrInterrupted_.notify_all();
  }
  void Resume() {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable completedOrInterrupted_;
  uint64_t queued_ = 0;
  uint64_t completed_ = 0;
  bool interrupted_ = false;
};

}  // namespace qra
