#pragma once

// IQReadPointMarks: what the wz I/Q ring keeps beside its complex float
// samples (the policy of IQCircularBuffer): trigger and sample-loss markers
// as positions from the read point, and the time of the sample at the read
// point.
//
// The producer appends whole chunks; when one does not fit, everything
// stored is discarded, the loss flag is raised at once, and a loss marker at
// position 0 makes the read that delivers the next sample report the loss
// too. Reads convert to the client's type: complex float, or complex 16-bit
// (x 32768, saturated). A chunk larger than the ring is the engine's mistake
// and stops the process.

#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "instrument/rings/iq_circular_buffer.h"

namespace instrument {

class IQReadPointMarks {
 public:
  using Sample = Cplx32f;
  // Markers held at once. More pending triggers means nobody reads them: the
  // newest are dropped rather than allocating on the appending path. More
  // pending losses than this discards the content (one loss at its start).
  static constexpr int kMaxTriggers = 8192;
  static constexpr int kMaxLosses = 64;
  // Sample types of a read (the settings' I/Q data type).
  static constexpr int kComplex32f = 0;  // 8 bytes a sample
  static constexpr int kComplex16s = 1;  // 4 bytes a sample

  // A sample spans baseNanos x 2^e x (baseRate / sampleRate) ns at
  // decimation exponent e.
  IQReadPointMarks(double baseNanos, double baseRate);

  // Append's arguments after the count: triggers are sample indices within
  // the chunk, whose first sample was taken at sec/nsec; lossIndex (when >= 0)
  // the first sample after a gap.
  struct Block {
    const int* triggers;
    int nTriggers;
    unsigned sec;
    unsigned nsec;
    int decimationExponent;
    double sampleRate;
    int lossIndex;
  };
  // Read's arguments after `got`: the triggers among the samples read
  // (indices from the first) go to triggers, at most maxTriggers (none when
  // null), nTriggers receives their count; sec/nsec the time of the first
  // sample read (left as they were when nothing was read); type 0 complex
  // float, 1 complex 16-bit; loss whether a gap lies before one of the
  // samples read.
  struct Request {
    int* triggers;
    int maxTriggers;
    int& nTriggers;
    int decimationExponent;
    double sampleRate;
    int& sec;
    int& nsec;
    int type;
    bool& loss;
  };

  // Whether the ring overran since the last call; clears it.
  bool SampleLoss() { return sampleLoss_.exchange(false); }

 private:
  template <typename>
  friend class IQCircularBuffer;

  int64_t NanosPerSample(int decimationExponent, double sampleRate) const;

  // The loss flag outlives a resize.
  static int Resize() { return 1; }
  void Empty();
  void Clear() { sampleLoss_.store(false); }
  static void CheckBlock(int count, int capacity);
  bool KeepsContent(bool fits, const Block& block) const {
    return fits && !(block.lossIndex >= 0 && static_cast<int>(losses_.size()) == kMaxLosses);
  }
  // No room: the client has not read for a while, so what it gets next
  // starts after a gap.
  void Discard();
  void Appended(uint64_t fill, uint64_t stored, const Block& block);
  static void BeginRead(Request& request);
  static void CopyOut(const Cplx32f* src, int samples, void* dst, int done, const Request& request);
  void Consumed(int got, Request& request);

  double baseNanos_;
  double baseRate_;
  std::vector<int> triggers_;  // from the read point, ascending
  std::vector<int> losses_;    // from the read point, ascending
  std::atomic<bool> sampleLoss_{false};
  int64_t readTime_ = 0;  // ns since 1970 of the sample at the read point
};

// The store a wz device lends its I/Q ring.
using IQSampleStore = IQCircularBuffer<IQReadPointMarks>::Store;

}  // namespace instrument
