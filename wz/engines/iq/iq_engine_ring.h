#pragma once

// The wz I/Q ring: complex float samples between the I/Q engine's filter
// thread and the client's packet reads, over a store the device owns (so
// that its hundreds of megabytes outlive any one engine), with the trigger
// and sample-loss markers kept as positions from the read point and the time
// of the sample at the read point.
//
// The filter thread appends whole chunks; when one does not fit, everything
// stored is discarded, and a loss marker at position 0 makes the read that
// delivers the next sample report the loss. Reads convert to the client's
// type: complex float, or complex 16-bit (x 32768, saturated).
//
// Threading: one appending thread and one reading thread; Append, Read and
// Clear hold the mutex for their whole work. Size takes no lock (a fill one
// chunk stale is fine for a reader that waits and reads again). Resize runs
// before the appending thread starts. Nothing allocates after Resize.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dsp/types.h"
#include "instrument/rings/iq_circular_buffer.h"

namespace wz {

// The device's I/Q store. Growing it leaves the samples unwritten: every one
// is written before it is read, and zeroing a stream's whole ring would touch
// every page of it.
using IQSampleStore = std::vector<Cplx32f, instrument::UninitialisedAllocator<Cplx32f>>;

class IQCircularBuffer {
 public:
  // Markers held at once. More pending triggers means nobody reads them: the
  // newest are dropped rather than allocating on the appending path. More
  // pending losses than this discards the content (one loss at its start).
  static constexpr int kMaxTriggers = 8192;
  static constexpr int kMaxLosses = 64;
  // Sample types of a read (the settings' I/Q data type).
  static constexpr int kComplex32f = 0;  // 8 bytes a sample
  static constexpr int kComplex16s = 1;  // 4 bytes a sample

  explicit IQCircularBuffer(IQSampleStore& store);
  IQCircularBuffer(const IQCircularBuffer&) = delete;
  IQCircularBuffer& operator=(const IQCircularBuffer&) = delete;

  // Capacity in samples; empties the ring.
  void Resize(int samples);
  // Empties the ring and both marker lists; clears the loss flag.
  void Clear();

  // Appends count samples (count <= Capacity(), an engine's mistake
  // otherwise) whose first was sampled at sec/nsec; triggers are sample
  // indices within them, lossIndex (when >= 0) the first sample after a gap.
  // decimationExponent and sampleRate give the time a sample spans:
  // 25 ns x 2^e x (80e6 / sampleRate).
  void Append(const Cplx32f* src, int count, const int* triggers, int nTriggers, unsigned sec, unsigned nsec,
              int decimationExponent, double sampleRate, int lossIndex);
  // Reads up to want samples of `type` (0 complex float, 1 complex 16-bit)
  // into dst; got receives the count. The triggers among them (indices from
  // dst) go to triggers, at most maxTriggers (none when null), nTriggers
  // receives their count; sec/nsec the time of the first sample read (left
  // as they were when nothing was read); loss whether a gap lies before one
  // of the samples read.
  void Read(void* dst, int want, int& got, int* triggers, int maxTriggers, int& nTriggers,
            int decimationExponent, double sampleRate, int& sec, int& nsec, int type, bool& loss);

  int Size() const { return fill_.load(std::memory_order_acquire); }
  int Capacity() const { return capacity_; }
  // Whether the ring overran since the last call; clears it.
  bool SampleLoss() { return sampleLoss_.exchange(false); }

 private:
  static int64_t NanosPerSample(int decimationExponent, double sampleRate);
  void Empty();  // callers hold mutex_

  IQSampleStore& store_;
  int capacity_ = 0;
  std::vector<int> triggers_;  // from the read point, ascending
  std::vector<int> losses_;    // from the read point, ascending
  int read_ = 0;
  int write_ = 0;
  std::atomic<int> fill_{0};
  std::mutex mutex_;
  std::atomic<bool> sampleLoss_{false};
  int64_t readTime_ = 0;  // ns since 1970 of the sample at the read point
};

}  // namespace wz
