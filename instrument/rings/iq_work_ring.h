#pragma once

// IQWorkRingIndex: which entry of a fixed ring of work entries the producer
// fills next and which the consumer takes next, with one producer thread and
// one consumer thread. An entry belongs to the producer until Filled and to
// the consumer from then until Taken; the producer is never handed an entry
// the consumer has not taken yet, so a full ring refuses rather than
// overwriting (the producer decides what to do with its block) and neither
// side ever waits here.
//
// Gaps travel with the entries: the producer notes one (a block it dropped,
// a loss reported with a block) and the next entry it fills carries it, so
// the consumer marks the gap where it lies in the stream. Marked from the
// producer's thread straight into the consumer's output, it would land in
// front of whatever older entry the consumer happened to work on next.
//
// Ordering: Filled publishes the entry's contents and its gap mark (release);
// a consumer that saw it through SlotToTake (acquire) reads them complete.
// Taken hands the entry back the same way.

#include <atomic>
#include <vector>

class IQWorkRingIndex {
 public:
  explicit IQWorkRingIndex(int entries) : entries_(entries), followsGap_(static_cast<size_t>(entries)) {}

  // Producer: the entry to fill, or -1 while every entry awaits the consumer.
  int SlotToFill() const { return pending_.load(std::memory_order_acquire) == entries_ ? -1 : write_; }
  // Producer: the next entry filled follows a gap in the stream.
  void NoteGap() { gapPending_ = true; }
  void Filled() {
    followsGap_[static_cast<size_t>(write_)] = gapPending_;
    gapPending_ = false;
    write_ = (write_ + 1) % entries_;
    pending_.fetch_add(1, std::memory_order_acq_rel);
  }

  // Consumer: the entry to take, or -1 while none is filled.
  int SlotToTake() const { return pending_.load(std::memory_order_acquire) == 0 ? -1 : read_; }
  // Consumer: whether the entry to take follows a gap.
  bool FollowsGap() const { return followsGap_[static_cast<size_t>(read_)]; }
  void Taken() {
    read_ = (read_ + 1) % entries_;
    pending_.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  const int entries_;
  int write_ = 0;             // producer only
  bool gapPending_ = false;   // producer only
  int read_ = 0;              // consumer only
  // Per entry, written by its producer and read by its consumer; char, as
  // vector<bool> would pack neighbouring entries into one shared word.
  std::vector<char> followsGap_;
  std::atomic<int> pending_{0};
};
