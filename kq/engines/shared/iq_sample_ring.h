#pragma once

// The ring of complex single-precision samples between the I/Q engine's
// worker (which appends decimated blocks) and the caller's thread (which reads
// packets out). It keeps the time of its oldest sample and a flag recording
// that samples were thrown away because the reader fell behind.
//
// Threading: one appender and one reader. Every operation that moves data
// takes the ring's lock; the positions and the loss flag are atomics, so
// Size() and SampleLoss() need no lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class IQCircularBuffer {
 public:
  IQCircularBuffer() = default;
  IQCircularBuffer(const IQCircularBuffer&) = delete;
  IQCircularBuffer& operator=(const IQCircularBuffer&) = delete;

  // Sets the capacity (new storage zeroed) and empties the ring; a pending
  // loss flag stays. Allocates: called when the engine is built, not while it
  // streams.
  void Resize(int capacity);
  int Capacity() const;
  // Samples held. A full ring is never allowed, so at most Capacity() - 1.
  int Size() const;

  // Appends count samples whose first one was taken at (seconds, millis).
  // When count is at least the free space, the whole content is dropped first
  // and the loss flag set: samples are never partly overwritten. count above
  // the capacity is a programming error of the engine and stops the process.
  void Append(const Ipp32fc* src, int count, int seconds, int millis);

  // Copies up to want of the oldest samples to dst; got receives how many (0
  // when the ring is empty or want is not positive). The start time moves on
  // by the duration of the samples read at the stream's rate, thinned by
  // `decimation`: whole milliseconds, the rest carried to the next read.
  void Read(Ipp32fc* dst, int want, int& got, int decimation);

  // Empties the ring and clears the loss flag.
  void Purge();

  // The loss flag (1 after samples were discarded), cleared in the same
  // atomic step, so a loss recorded meanwhile is reported by the next call
  // rather than lost.
  int SampleLoss();

  // Time of the oldest sample: whole seconds and milliseconds 0..999; 0, 0
  // before the first append.
  void GetStartingTime(int& seconds, int& millis) const;

 private:
  int SizeOf(int32_t readPos, int32_t writePos) const;

  mutable std::mutex lock_;
  std::vector<Ipp32fc> storage_;      // guarded by lock_; its length is the capacity
  std::atomic<int32_t> capacity_{0};  // storage_.size(), readable without the lock
  std::atomic<int32_t> readPos_{0};   // oldest sample
  std::atomic<int32_t> writePos_{0};  // where the next sample goes
  std::atomic<int32_t> sampleLoss_{0};
  int32_t startSeconds_ = 0;      // guarded by lock_
  int32_t startMillis_ = 0;       // guarded by lock_
  double startFractionMs_ = 0.0;  // guarded by lock_: read, not yet a whole millisecond
};

}  // namespace kq
