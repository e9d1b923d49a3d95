#pragma once

// IQCircularBuffer: the ring of I/Q samples between an I/Q engine's producer
// thread and the client's fetch call, one for every library that streams
// I/Q. What the families keep beside the samples differs, and is the policy
// (`Marks`): the trigger and gap positions with a time base per gap of zr and
// yq (iq_gap_marks.h), wz's markers counted from the read point
// (iq_read_point_marks.h), kq's start time in seconds and milliseconds
// (iq_start_time.h). The ring itself, the same for all, never overwrites part
// of its content: when a block does not fit, everything stored is discarded
// and the policy marks the loss, so a client always reads a gap-free run of
// samples since the last loss.
//
// Storage: a vector owned by the caller (a device lends it to whichever engine
// is current), resized here but never freed, so that the hundreds of
// megabytes of a fast stream are allocated once. Growing it writes one byte
// per new page, so that the pages are mapped before streaming starts (a fault
// per page on the producer's first pass is slower than the fastest streams),
// but leaves the rest unwritten (UninitialisedAllocator): every sample is
// written before it is read. A sample is `unit` elements of the store, as the
// policy's Resize says (zr and yq store bytes of a format chosen at run time).
//
// Threading: one producer thread calls Append; one consumer calls Read, Clear,
// SamplesInBuffer and SampleLoss. Append, Read and Clear hold the mutex for
// their whole work, copies included; SamplesInBuffer takes no lock (a fill one
// block stale is fine for callers that wait on their engine's semaphore and
// read again). Resize runs before the producer starts. Nothing here allocates
// after Resize.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp/copy.h"
#include "dsp/vector.h"
#include "instrument/base/touch_pages.h"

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

// Marks: the policy class. Sample (the store's element), Block (what comes
// with appended samples, brace-initialised from Append's arguments after the
// count) and Request (a read's options and results, from Read's arguments
// after `got`), and the hooks the ring calls under its lock: Resize (returns
// the elements per sample), Empty, Clear, CheckBlock, KeepsContent, Discard,
// Appended, CopyOut and Consumed. BeginRead, which only resets the request's
// results, and SampleLoss take no lock.
template <typename Marks>
class IQCircularBuffer {
 public:
  using Sample = typename Marks::Sample;
  using Store = std::vector<Sample, UninitialisedAllocator<Sample>>;

  // The policy is built from the arguments after the store.
  template <typename... MarksArgs>
  explicit IQCircularBuffer(Store& store, MarksArgs&&... marksArgs)
      : store_(store), marks_(std::forward<MarksArgs>(marksArgs)...) {}
  IQCircularBuffer(const IQCircularBuffer&) = delete;
  IQCircularBuffer& operator=(const IQCircularBuffer&) = delete;

  // Capacity in samples (the policy's arguments follow); empties the ring.
  // Allocates: call before the producer starts.
  template <typename... Args>
  void Resize(int samples, Args&&... args) {
    std::lock_guard lock(mutex_);
    unit_ = static_cast<uint64_t>(marks_.Resize(std::forward<Args>(args)...));
    capacity_ = static_cast<uint64_t>(std::max(samples, 0));
    // Only the elements the resize added: those the vector moved on growing
    // were touched by the move, and pages kept from an earlier, larger size
    // stay mapped.
    const size_t before = store_.size();
    store_.resize(capacity_ * unit_);
    if (store_.size() > before) TouchPages(store_.data() + before, (store_.size() - before) * sizeof(Sample));
    EmptyLocked();
  }

  // Empties the ring and its marks; the policy says which flags go with them.
  void Clear() {
    std::lock_guard lock(mutex_);
    EmptyLocked();
    marks_.Clear();
  }

  // Stores n samples (of the policy's size) with what the policy keeps of
  // them. When fill + n reaches the capacity, or the policy cannot keep the
  // block's marks, the old content is discarded first. A block larger than
  // the whole ring keeps only what fits, unless the policy refuses it.
  template <typename... Args>
  void Append(const void* src, int n, Args&&... args) {
    const typename Marks::Block block{std::forward<Args>(args)...};
    std::lock_guard lock(mutex_);
    marks_.CheckBlock(n, static_cast<int>(capacity_));
    if (n < 1 || capacity_ == 0) return;
    uint64_t fill = fill_.load(std::memory_order_relaxed);
    if (!marks_.KeepsContent(fill + static_cast<uint64_t>(n) < capacity_, block)) {
      EmptyLocked();
      marks_.Discard();
      fill = 0;
    }
    const uint64_t stored = std::min(static_cast<uint64_t>(n), capacity_);
    const auto* in = static_cast<const uint8_t*>(src);
    const uint64_t first = std::min(stored, capacity_ - write_);
    CopyIn(in, write_, first);
    CopyIn(in + first * unit_ * sizeof(Sample), 0, stored - first);
    write_ = (write_ + stored) % capacity_;
    marks_.Appended(fill, stored, block);
    fill_.store(fill + stored, std::memory_order_release);
  }

  // Reads up to `want` samples into dst, converted as the policy's request
  // says; got receives how many. want < 1 delivers nothing.
  template <typename... Args>
  void Read(void* dst, int want, int& got, Args&&... args) {
    typename Marks::Request request{std::forward<Args>(args)...};
    got = 0;
    marks_.BeginRead(request);
    if (want < 1) return;
    std::lock_guard lock(mutex_);
    const uint64_t fill = fill_.load(std::memory_order_relaxed);
    got = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(want), fill));
    if (got > 0) {
      const int first = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(got), capacity_ - read_));
      marks_.CopyOut(store_.data() + read_ * unit_, first, dst, 0, request);
      if (got > first) marks_.CopyOut(store_.data(), got - first, dst, first, request);
      read_ = (read_ + static_cast<uint64_t>(got)) % capacity_;
    }
    marks_.Consumed(got, request);
    fill_.store(fill - static_cast<uint64_t>(got), std::memory_order_release);
  }

  uint64_t SamplesInBuffer() const { return fill_.load(std::memory_order_acquire); }
  int Capacity() const { return static_cast<int>(capacity_); }
  // Whether samples were lost, as the policy reports it; cleared by the call.
  auto SampleLoss() { return marks_.SampleLoss(); }
  // The policy's calls that need no lock (a producer's mark, a rate set
  // before streaming).
  Marks& marks() { return marks_; }
  // Looks at the policy's state under the ring's lock, so that a value the
  // producer moves while it appends is read whole.
  template <typename Look>
  void Inspect(Look look) const {
    std::lock_guard lock(mutex_);
    look(marks_);
  }

 private:
  void EmptyLocked() {
    fill_.store(0, std::memory_order_release);
    write_ = 0;
    read_ = 0;
    marks_.Empty();
  }
  void CopyIn(const uint8_t* from, uint64_t at, uint64_t samples) {
    if (samples == 0) return;
    DSP::Copy_8u(from, reinterpret_cast<uint8_t*>(store_.data() + at * unit_),
                 static_cast<int>(samples * unit_ * sizeof(Sample)));
  }

  mutable std::mutex mutex_;
  Store& store_;
  Marks marks_;
  uint64_t unit_ = 1;      // store elements a sample
  uint64_t capacity_ = 0;  // samples
  std::atomic<uint64_t> fill_{0};
  uint64_t write_ = 0;  // samples from the store's start
  uint64_t read_ = 0;
};

}  // namespace instrument
