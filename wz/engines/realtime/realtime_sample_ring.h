#pragma once

// The ring of real 80 MS/s samples between the device's data path (Store)
// and the real-time FFT thread: 16 transfers of 299,008 samples, followed by
// a mirror that repeats the ring's start, so that every FFT window is
// contiguous even where it runs past the end. The mirror is at least one FFT
// long, so a window that starts just before the end never reads beyond it.
//
// A transfer is stored only when it overwrites nothing the reader has yet to
// consume; otherwise it is dropped and counted, so the reader never sees a
// window half old and half new. The reader consumes a hop only once the
// samples up to the next window's start are stored, so it never runs ahead
// of the writer into slots not yet filled.
//
// Threading: one writer and one reader, through SpscBlockRing.

#include <cstdint>

#include "instrument/rings/spsc_block_ring.h"

namespace wz {

class RealTimeSampleRing {
 public:
  static constexpr int kTransferSamples = 299008;
  static constexpr int kTransfers = 16;
  static constexpr int kSamples = kTransfers * kTransferSamples;

  // Allocates and zeroes the ring for windows of `windowLength` samples
  // (1 .. kTransferSamples); throws std::bad_alloc when it cannot.
  explicit RealTimeSampleRing(int windowLength);
  RealTimeSampleRing(const RealTimeSampleRing&) = delete;
  RealTimeSampleRing& operator=(const RealTimeSampleRing&) = delete;

  // Writer: converts one transfer (x / 32768). False, nothing stored, when
  // the ring has no room for it.
  bool Store(const int16_t* samples);

  // Reader: samples stored and not yet consumed.
  int Available() const { return ring_.Available(); }
  // Reader: a window can be read and then `hop` samples consumed.
  bool CanAdvance(int hop) const;
  // Reader: the window at the read position (contiguous, windowLength long).
  const float* Window() const { return ring_.Read(); }
  // Reader: moves the read position on by `hop` (CanAdvance(hop) was true).
  void Consume(int hop) { ring_.Consume(hop); }

 private:
  const int windowLength_;
  instrument::SpscBlockRing<float> ring_;
};

}  // namespace wz
