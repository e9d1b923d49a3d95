#pragma once

// The entries that carry client operations, in the order the client issued
// them, from the client thread through the filter thread to the transmit
// thread, and the mutex-guarded queue between two of them. Entries are
// copied by value in and out; the semaphore that belongs to a queue is
// posted after its mutex is released.
//
// A queue carries one entry per millisecond of samples: its storage is a
// circular array that only grows (doubling) when more entries wait than
// ever before, so a steady stream pushes and pops without allocating.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "dsp/types.h"

namespace qra {

enum TxQueueAction : uint32_t {
  kTxSetFrequency = 0,
  kTxSetSampleRate = 1,
  kTxSetLevel = 2,
  kTxSubmitIQ = 3,
  kTxSubmitTrigger = 4,
  kTxSubmitIQDirect = 5,  // never queued; ignored by both threads
  kTxClearQueue = 6,      // completion marker of a flush or an abort
};

const char* TxActionToString(uint32_t action);

constexpr int kImageRejectTaps = 16;

struct TxQueueEntry {
  uint32_t action = kTxSubmitIQDirect;
  double frequency = 0.0;  // Hz
  Cplx16s iqOffset{0, 0};  // calibration offset, DAC codes
  double scale = 0.0;
  int32_t atten = 0;
  int32_t gain = 0;
  int32_t inCount = 0;
  int32_t outCount = 0;
  Cplx32f* in = nullptr;
  int32_t inRelease = 0;
  Cplx32f* out = nullptr;
  int32_t outRelease = 0;
  Cplx32f tapsA[kImageRejectTaps] = {};
  Cplx32f tapsB[kImageRejectTaps] = {};
  double imbalanceAmp = 1.0;
  double imbalancePhase = 0.0;
  // The low-frequency mode the entry's frequency puts the unit in, decided
  // by the client thread before queueing, so that the threads never read a
  // mode that a later call has already changed.
  bool lowFreqMode = false;
  bool lowFreqUpperBand = false;
  // A kTxClearQueue entry that an abort queued, not a flush: the two may be
  // queued together when an abort ends a flush's wait.
  bool endsAbort = false;
};

class TxQueue {
 public:
  void Push(const TxQueueEntry& entry) {
    std::lock_guard lock(mutex_);
    if (count_ == slots_.size()) Grow();
    slots_[(head_ + count_) % slots_.size()] = entry;
    ++count_;
  }
  std::optional<TxQueueEntry> Pop() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    const TxQueueEntry front = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return front;
  }
  bool Empty() const {
    std::lock_guard lock(mutex_);
    return count_ == 0;
  }

 private:
  static constexpr size_t kInitialSlots = 256;

  // Doubles the storage, the waiting entries moved to its start in order.
  void Grow() {
    std::vector<TxQueueEntry> grown(std::max(kInitialSlots, 2 * slots_.size()));
    for (size_t k = 0; k < count_; ++k) grown[k] = slots_[(head_ + k) % slots_.size()];
    slots_.swap(grown);
    head_ = 0;
  }

  mutable std::mutex mutex_;
  // Guarded by mutex_: count_ entries from slots_[head_] on, wrapping.
  std::vector<TxQueueEntry> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace qra
