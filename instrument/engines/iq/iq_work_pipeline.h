#pragma once

// IQWorkPipeline: the hand-over inside a USB I/Q engine from its acquisition
// thread, which converts and tunes every transfer into a work entry, to its
// filter thread, which decimates the entries in order and appends them to the
// engine's IQCircularBuffer. Written once for the zr and yq engines.
//
// The acquisition thread never waits here: while the filter thread is a whole
// ring behind, EntryToFill refuses (the block is dropped, not written over an
// entry still waiting) and the gap goes with the next entry filled, so that
// the filter thread marks the sample loss where it lies in the stream.
//
// Threads: one acquisition thread (EntryToFill, NoteGap, Filled) and one
// filter thread (RunFilter); IQWorkRingIndex says which entry each owns. Wake
// lets a filter thread that waits see its engine stop. The filters are
// designed into Decimation() before either thread starts.

#include <array>
#include <cstdint>
#include <new>
#include <semaphore>

#include "dsp/vector.h"
#include "instrument/engines/iq/iq_decimation.h"
#include "instrument/engines/iq/iq_ring_fetch.h"
#include "instrument/rings/iq_gap_marks.h"
#include "instrument/rings/iq_work_ring.h"

namespace instrument {

template <int kEntries, int kMaxTriggers>
class IQWorkPipeline {
 public:
  // One block between the threads: samplesPerEntry samples at the unit's
  // rate before decimation, its triggers in output samples and its time.
  struct Entry {
    Cplx32f* samples = nullptr;
    std::array<double, kMaxTriggers> triggers{};
    int triggerCount = 0;
    int64_t time = 0;
  };

  // Throws std::bad_alloc when the samples cannot be had.
  explicit IQWorkPipeline(int samplesPerEntry) : samplesPerEntry_(samplesPerEntry) {
    samples_.resize(static_cast<int64_t>(kEntries) * samplesPerEntry);
    if (samples_.capacity == 0) throw std::bad_alloc();
    for (int k = 0; k < kEntries; ++k) {
      entries_[static_cast<size_t>(k)].samples = samples_.mem + int64_t{k} * samplesPerEntry;
    }
  }

  IQDecimationChain& Decimation() { return decimation_; }
  const IQDecimationChain& Decimation() const { return decimation_; }

  // Acquisition thread: the entry to fill, or nullptr while every entry
  // awaits the filter thread (the gap is then noted).
  Entry* EntryToFill() {
    const int w = index_.SlotToFill();
    if (w < 0) {
      index_.NoteGap();
      return nullptr;
    }
    return &entries_[static_cast<size_t>(w)];
  }
  // Acquisition thread: the next entry filled follows a gap in the stream.
  void NoteGap() { index_.NoteGap(); }
  // Acquisition thread: hands the entry it filled to the filter thread.
  void Filled() {
    index_.Filled();
    ready_.release();
  }

  // Filter thread: until running() is false, decimates every filled entry in
  // place and hands what it kept to publish(samples, count, triggers,
  // triggerCount, time), marking a gap in `ring` first where one lies.
  template <class Running, class Publish>
  void RunFilter(Running running, IQCircularBuffer<IQGapMarks>& ring, Publish publish) {
    while (true) {
      int r = index_.SlotToTake();
      while (r < 0) {
        if (!running()) return;
        (void)ready_.try_acquire_for(kIQFetchWaitSlice);
        r = index_.SlotToTake();
      }
      if (!running()) return;
      Entry& entry = entries_[static_cast<size_t>(r)];
      const int kept = decimation_.Process(entry.samples, samplesPerEntry_);
      if (index_.FollowsGap()) ring.marks().MarkSampleLoss();
      publish(entry.samples, kept, entry.triggers.data(), entry.triggerCount, entry.time);
      index_.Taken();
    }
  }
  // Wakes a filter thread that waits for an entry.
  void Wake() { ready_.release(); }

 private:
  const int samplesPerEntry_;
  DSP::Vector<Cplx32f> samples_;
  std::array<Entry, kEntries> entries_{};
  IQWorkRingIndex index_{kEntries};
  std::counting_semaphore<> ready_{0};
  IQDecimationChain decimation_;
};

}  // namespace instrument
