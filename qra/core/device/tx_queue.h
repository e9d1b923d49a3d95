#pragma once

// The entries that carry client operations, in the order the client issued
// them, from the client thread through the filter thread to the transmit
// thread, and the mutex-guarded queue between two of them. Entries are
// copied by value in and out; the semaphore that belongs to a queue is
// posted after its mutex is released.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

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
};

class TxQueue {
 public:
  void Push(const TxQueueEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
  }
  std::optional<TxQueueEntry> Pop() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    TxQueueEntry front = entries_.front();
    entries_.pop_front();
    return front;
  }
  bool Empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<TxQueueEntry> entries_;  // guarded by mutex_
};

}  // namespace qra
