#pragma once

// IQStartTime: what the kq I/Q ring keeps beside its complex float samples
// (the policy of IQCircularBuffer): the time of its oldest sample in whole
// seconds and milliseconds, and a flag recording that samples were thrown
// away because the reader fell behind. No triggers.
//
// A block appended to an empty ring (a discard empties it) sets the start
// time; reads move it on by the duration of the samples read, thinned by the
// read's decimation: whole milliseconds, the rest carried to the next read.
// A block larger than the ring is the engine's mistake and stops the process.

#include <atomic>
#include <cstdint>

#include "dsp/types.h"
#include "instrument/rings/iq_circular_buffer.h"

namespace instrument {

class IQStartTime {
 public:
  using Sample = Cplx32f;

  // samplePeriod: seconds between two samples of the undecimated stream.
  explicit IQStartTime(double samplePeriod) : samplePeriod_(samplePeriod) {}

  // Append's argument after the count: when its first sample was taken.
  struct Block {
    int seconds;
    int millis;
  };
  // Read's argument after `got`.
  struct Request {
    int decimation;
  };

  // The loss flag (1 after samples were discarded), cleared in the same
  // atomic step, so a loss recorded meanwhile is reported by the next call
  // rather than lost.
  int SampleLoss() { return sampleLoss_.exchange(0); }
  // Time of the oldest sample: whole seconds and milliseconds 0..999; 0, 0
  // before the first append. Read it through the ring's Inspect: the producer
  // moves it while it appends.
  void GetStartingTime(int& seconds, int& millis) const {
    seconds = startSeconds_;
    millis = startMillis_;
  }

 private:
  template <typename>
  friend class IQCircularBuffer;

  // A pending loss flag outlives a resize.
  static int Resize() { return 1; }
  static void Empty() {}
  void Clear() { sampleLoss_ = 0; }
  static void CheckBlock(int count, int capacity);
  static bool KeepsContent(bool fits, const Block&) { return fits; }
  void Discard() { sampleLoss_ = 1; }
  void Appended(uint64_t fill, uint64_t stored, const Block& block);
  static void BeginRead(Request&) {}
  static void CopyOut(const Cplx32f* src, int samples, void* dst, int done, const Request& request);
  void Consumed(int got, const Request& request);

  double samplePeriod_;
  std::atomic<int32_t> sampleLoss_{0};
  int32_t startSeconds_ = 0;
  int32_t startMillis_ = 0;
  double startFractionMs_ = 0.0;  // read, not yet a whole millisecond
};

}  // namespace instrument
