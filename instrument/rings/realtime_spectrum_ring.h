#pragma once

// The ring of spectra between a real-time engine's FFT thread, which writes
// them, and its accumulation thread, which folds them into frames. One writer
// and one reader: each index belongs to one thread, the count of filled slots
// is the hand-over. The writer waits for room rather than overwrite a
// spectrum not yet read, so a slow host loses input upstream, never a
// spectrum half read.

#include <atomic>
#include <cstdint>

#include "dsp/vector.h"

class RealTimeSpectrumRing {
 public:
  // `slots` spectra of `points` floats each. Throws std::bad_alloc.
  RealTimeSpectrumRing(int slots, int points);

  // Writer.
  bool HasRoom() const { return filled_.load(std::memory_order_acquire) < slots_; }
  float* WriteSlot() { return spectra_.mem + static_cast<int64_t>(write_) * points_; }
  void Written() {
    write_ = Next(write_);
    filled_.fetch_add(1, std::memory_order_acq_rel);
  }

  // Reader.
  bool HasSpectrum() const { return filled_.load(std::memory_order_acquire) >= 1; }
  const float* ReadSlot() const { return spectra_.mem + static_cast<int64_t>(read_) * points_; }
  void Read() {
    read_ = Next(read_);
    filled_.fetch_sub(1, std::memory_order_acq_rel);
  }

  int Slots() const { return slots_; }

 private:
  int Next(int index) const { return index + 1 == slots_ ? 0 : index + 1; }

  const int slots_;
  const int points_;
  DSP::Vector<float> spectra_;
  std::atomic<int> filled_{0};
  int write_ = 0;  // writer's
  int read_ = 0;   // reader's
};
