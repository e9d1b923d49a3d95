#pragma once

// IQGapMarks: what the zr and yq I/Q rings keep beside their samples (the
// policy of IQCircularBuffer): the samples in one of two formats chosen at
// Resize, stored as bytes; trigger positions; the gaps and the time base
// after each.
//
// The producer appends whole blocks with the trigger positions found in them
// and the time of their first sample; the consumer reads any number of
// samples, converted to its own sample format, with the triggers that fall
// inside them and the time of the first sample read.
//
// Losses are kept at their place in the stream: a discard, or a block the
// producer dropped before it reached the ring, marks the position of the next
// stored sample, and the flag is raised by the Read that delivers that
// sample. A flag raised at the moment of the loss would go to whichever fetch
// happened to be running, one that may end before the gap, while the fetch
// that delivers the gap would find the flag already taken.
//
// Threading: MarkSampleLoss is the producer's (one thread, as a mark places
// the gap before that thread's next block), SampleLoss the consumer's; both
// take no lock. SetSampleRate runs before the producer starts.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "instrument/rings/iq_circular_buffer.h"

namespace instrument {

class IQGapMarks {
 public:
  using Sample = uint8_t;
  // Sample formats, the values of ZrDataType (and the yq library's type).
  static constexpr int kComplex32f = 0;  // Cplx32f, 8 bytes a sample
  static constexpr int kComplex16s = 1;  // Cplx16s, 4 bytes a sample

  // Trigger positions held at once. A unit reports at most 512 per block; more
  // pending triggers than this means nobody reads them, and the newest are
  // dropped rather than allocating on the producer's path.
  static constexpr int kMaxPendingTriggers = 8192;
  // Gap positions held at once. More unread gaps than this discard the
  // content, which leaves one gap at its start.
  static constexpr int kMaxPendingGaps = 64;

  // Append's arguments after the count. triggers: nTriggers positions in
  // samples from the first new sample (at least 0). firstSampleTime: ns since
  // 1970 of the first new sample; it re-anchors the time of the samples stored
  // since the last gap (those before a gap keep the time they had).
  struct Block {
    const double* triggers;
    int nTriggers;
    int64_t firstSampleTime;
  };
  // Read's arguments after `got`. triggers: up to maxTriggers positions, in
  // samples from the first delivered sample, of the triggers inside the
  // delivered samples (further ones inside them are dropped); nTriggers their
  // number. time: ns since 1970 of the first delivered sample (left alone when
  // want < 1). outType: a ZrDataType value. Delivering a sample that follows a
  // gap raises the loss flag. Conversions between the formats use full scale
  // 1.0 = 32768 and saturate towards 16 bits. Float output is multiplied by
  // `scale` on the way (a reader's gain correction without a pass of its own).
  struct Request {
    double* triggers;
    int maxTriggers;
    int& nTriggers;
    int64_t& time;
    int outType;
    float scale = 1.0f;
  };

  // Output rate in samples per second; times advance by 1e9 / rate ns a sample.
  void SetSampleRate(double rate) { nanosPerSample_ = 1e9 / rate; }
  // Whether a sample delivered since the last call follows a gap; cleared by
  // the call. Consumer side.
  bool SampleLoss() { return sampleLoss_.exchange(false, std::memory_order_acq_rel); }
  // The producer dropped a block before it reached the ring: the next stored
  // sample follows a gap. Touches no content and takes no lock.
  void MarkSampleLoss() { dropPending_.store(true, std::memory_order_release); }

 private:
  template <typename>
  friend class IQCircularBuffer;

  // A format other than the two above keeps the previous sample size but is
  // recorded, so that Read then copies nothing (while still consuming
  // samples). Clears the loss flag.
  int Resize(int type);
  void Empty();
  void Clear() { sampleLoss_.store(false, std::memory_order_release); }
  void CheckBlock(int, int) const {}
  // Takes the producer's drop mark: the gap goes before the block's first
  // sample, unless the gap list is full, when the content is discarded.
  bool KeepsContent(bool fits, const Block& block);
  // The consumer's loss flag stays: a gap it has already been handed must
  // still be reported.
  void Discard() { PushGap(0.0, 0); }  // its time comes with the block that follows
  void Appended(uint64_t fill, uint64_t stored, const Block& block);
  static void BeginRead(Request& request) { request.nTriggers = 0; }
  void CopyOut(const uint8_t* src, int samples, void* dst, int done, const Request& request) const;
  void Consumed(int got, Request& request);

  void PushTrigger(double absolutePosition);
  // False when the gap list is full.
  bool PushGap(double absolutePosition, int64_t time);

  int type_ = kComplex16s;
  int bytesPerSample_ = 4;

  // Pending triggers, oldest first, as positions counted from the first
  // sample stored since the last Clear (so reads need not shift them).
  std::vector<double> triggers_ = std::vector<double>(kMaxPendingTriggers);
  int triggerHead_ = 0;
  int triggerCount_ = 0;
  double samplesRead_ = 0.0;      // samples consumed since the last Clear
  double samplesAppended_ = 0.0;  // samples stored since the last Clear

  // Unread gaps, oldest first, in the triggers' positions: a gap at p lies
  // just before sample p, whose time (ns since 1970) starts the time base of
  // what follows the gap.
  struct Gap {
    double position = 0.0;
    int64_t time = 0;
  };
  std::array<Gap, kMaxPendingGaps> gaps_{};
  int gapHead_ = 0;
  int gapCount_ = 0;

  // ns since 1970 of the oldest stored sample (of those before the first
  // unread gap).
  int64_t oldestTime_ = 0;
  double nanosPerSample_ = 0.0;
  std::atomic<bool> dropPending_{false};  // set by the producer, taken by Append
  std::atomic<bool> sampleLoss_{false};   // a gap delivered, not yet reported
};

// The store a zr or yq device lends its I/Q ring.
using IQRingStorage = IQCircularBuffer<IQGapMarks>::Store;

}  // namespace instrument
