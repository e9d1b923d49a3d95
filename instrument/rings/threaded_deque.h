#pragma once

// ThreadedDeque: the queue of started sweeps between the caller's thread,
// which appends one entry per sweep, and an engine's transfer thread, which
// works through them in order.
//
// The single consumer updates the front entry in place while the producer may
// append: std::deque never moves existing elements on push_back, so the front
// entry stays where it is and no lock is needed while the consumer works on
// it. Only the deque's own bookkeeping (append, look, remove) is locked.
//
// Appending may allocate (once per sweep, never per data block).

#include <deque>
#include <mutex>

namespace instrument {

template <typename T>
class ThreadedDeque {
 public:
  void push_back(const T& value) {
    std::lock_guard lock(mutex_);
    items_.push_back(value);
  }

  // Consumer only: the oldest entry, or null when there is none. It remains
  // the consumer's to read and update until its pop_front.
  T* front() {
    std::lock_guard lock(mutex_);
    return items_.empty() ? nullptr : &items_.front();
  }

  // Consumer only: removes the oldest entry.
  void pop_front() {
    std::lock_guard lock(mutex_);
    items_.pop_front();
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace instrument
