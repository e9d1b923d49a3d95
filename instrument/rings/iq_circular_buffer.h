#pragma once

// IQCircularBuffer: the ring of I/Q samples between an I/Q engine's
// acquisition thread and the client's fetch call (zr and yq libraries).
//
// The producer appends whole blocks with the trigger positions found in them
// and the time of their first sample; the consumer reads any number of
// samples, converted to its own sample format, with the triggers that fall
// inside them and the time of the first sample read. The ring never
// overwrites part of its content: when a block does not fit, everything
// stored is discarded and the sample-loss flag raised, so a client always
// reads a gap-free run of samples since the last loss.
//
// Losses are kept at their place in the stream: a discard, or a block the
// producer dropped before it reached the ring, marks the position of the next
// stored sample, and the flag is raised by the Read that delivers that
// sample. A flag raised at the moment of the loss would go to whichever fetch
// happened to be running, one that may end before the gap, while the fetch
// that delivers the gap would find the flag already taken.
//
// Storage: a byte vector owned by the caller (the device lends it to whichever
// engine is current), resized here but never freed, so that the hundreds of
// megabytes of a fast stream are allocated once per device. Growing it writes
// one byte per new page, so that the pages are mapped before streaming starts
// (a fault per page on the producer's first pass is slower than the fastest
// streams), but leaves the rest unwritten (IQRingStorage): every byte is
// written before it is read.
//
// Threading: one producer thread calls Append and MarkSampleLoss (one thread,
// as a mark places the gap before that thread's next block); one consumer
// calls Read, Clear, SamplesInBuffer and SampleLoss. Append, Read and Clear
// hold the mutex for their whole work, copies included; SamplesInBuffer and
// SampleLoss take no lock (a fill one block stale is fine for callers that
// wait on their engine's semaphore and read again). Resize and SetSampleRate run before the
// producer starts. Nothing here allocates after Resize.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp/vector.h"

namespace instrument {

// An allocator whose value-less construction leaves an element uninitialised.
// Its blocks come from AlignedMalloc, so that a ring of megabytes goes back to
// the system when freed instead of staying in the C library's heap.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    void* p = AlignedMalloc(static_cast<int64_t>(n * sizeof(T)));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { AlignedFree(p); }

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using IQRingStorage = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

class IQCircularBuffer {
 public:
  // Sample formats, the values of ZrDataType (and the yq library's type).
  static constexpr int kComplex32f = 0;  // Cplx32f, 8 bytes a sample
  static constexpr int kComplex16s = 1;  // Cplx16s, 4 bytes a sample

  // Trigger positions held at once. A unit reports at most 512 per block; more
  // pending triggers than this means nobody reads them, and the newest are
  // dropped rather than allocating on the producer's path.
  static constexpr int kMaxPendingTriggers = 8192;

  explicit IQCircularBuffer(IQRingStorage& storage);
  IQCircularBuffer(const IQCircularBuffer&) = delete;
  IQCircularBuffer& operator=(const IQCircularBuffer&) = delete;

  // Capacity in samples and the stored format. A format other than the two
  // above keeps the previous sample size but is recorded, so that Read then
  // copies nothing (while still consuming samples). Empties the ring and
  // clears the loss flag. Not locked: call before the producer starts.
  void Resize(int samples, int type);
  // Empties the ring, its triggers and the loss flag; capacity and format stay.
  void Clear();
  // Output rate in samples per second; times advance by 1e9 / rate ns a sample.
  void SetSampleRate(double rate);

  // Gap positions held at once. More unread gaps than this discard the
  // content, which leaves one gap at its start.
  static constexpr int kMaxPendingGaps = 64;

  uint64_t SamplesInBuffer() const { return fill_.load(std::memory_order_acquire); }
  // Whether a sample delivered since the last call follows a gap; cleared by
  // the call. Consumer side.
  bool SampleLoss() { return sampleLoss_.exchange(false, std::memory_order_acq_rel); }
  // The producer dropped a block before it reached the ring: the next stored
  // sample follows a gap. Touches no content and takes no lock.
  void MarkSampleLoss() { dropPending_.store(true, std::memory_order_release); }

  // Stores n samples in the stored format. triggers: nTriggers positions in
  // samples from the first new sample (at least 0). firstSampleTime: ns since
  // 1970 of the first new sample; it re-anchors the time of the samples stored
  // since the last gap (those before a gap keep the time they had).
  // When fill + n reaches the capacity the old content is discarded first and
  // the new block starts after a gap.
  void Append(const void* src, int n, const double* triggers, int nTriggers, int64_t firstSampleTime);

  // Reads up to `want` samples into dst as outType (a ZrDataType value).
  // got: samples delivered. triggers: up to maxTriggers positions, in samples
  // from the first delivered sample, of the triggers inside the delivered
  // samples (further ones inside them are dropped); nTriggers their number.
  // time: ns since 1970 of the first delivered sample. Delivering a sample
  // that follows a gap raises the loss flag. Conversions between the
  // formats use full scale 1.0 = 32768 and saturate towards 16 bits. Float
  // output is multiplied by `scale` on the way (a reader's gain correction
  // without a pass of its own). want < 1 delivers nothing and leaves time
  // alone.
  void Read(void* dst, int want, int& got, double* triggers, int maxTriggers, int& nTriggers,
            int64_t& time, int outType, float scale = 1.0f);

 private:
  void ClearLocked();
  void CopyOut(uint64_t fromByte, int samples, void* dst, int outType, float scale) const;
  void PushTrigger(double absolutePosition);
  // False when the gap list is full.
  bool PushGap(double absolutePosition, int64_t time);
  void DiscardAfterLoss();

  std::mutex mutex_;
  IQRingStorage& storage_;
  int type_ = kComplex16s;
  int bytesPerSample_ = 4;
  uint64_t capacityBytes_ = 0;
  uint64_t capacitySamples_ = 0;
  std::atomic<uint64_t> fill_{0};
  uint64_t writeByte_ = 0;
  uint64_t readByte_ = 0;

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

}  // namespace instrument
