#pragma once

// IQWorkRingIndex: which entry of a fixed ring of work entries the producer
// fills next and which the consumer takes next, with one producer thread and
// one consumer thread. An entry belongs to the producer until Filled and to
// the consumer from then until Taken; the producer is never handed an entry
// the consumer has not taken yet, so a full ring refuses rather than
// overwriting (the producer decides what to do with its block) and neither
// side ever waits here.
//
// Ordering: Filled publishes the entry's contents (release); a consumer that
// saw it through SlotToTake (acquire) reads them complete. Taken hands the
// entry back the same way.

#include <atomic>

class IQWorkRingIndex {
 public:
  explicit IQWorkRingIndex(int entries) : entries_(entries) {}

  // Producer: the entry to fill, or -1 while every entry awaits the consumer.
  int SlotToFill() const { return pending_.load(std::memory_order_acquire) == entries_ ? -1 : write_; }
  void Filled() {
    write_ = (write_ + 1) % entries_;
    pending_.fetch_add(1, std::memory_order_acq_rel);
  }

  // Consumer: the entry to take, or -1 while none is filled.
  int SlotToTake() const { return pending_.load(std::memory_order_acquire) == 0 ? -1 : read_; }
  void Taken() {
    read_ = (read_ + 1) % entries_;
    pending_.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  const int entries_;
  int write_ = 0;  // producer only
  int read_ = 0;   // consumer only
  std::atomic<int> pending_{0};
};
