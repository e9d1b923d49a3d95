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
// The hand-over is SpscBlockCursor's (an entry a block of one); the gap marks
// are this ring's own. Ordering: Filled publishes the entry's contents and its
// gap mark (release); a consumer that saw it through SlotToTake (acquire)
// reads them complete. Taken hands the entry back the same way.

#include <vector>

#include "instrument/rings/spsc_block_ring.h"

namespace instrument {

class IQWorkRingIndex {
 public:
  explicit IQWorkRingIndex(int entries) : cursor_(entries, 1), followsGap_(static_cast<size_t>(entries)) {}

  // Producer: the entry to fill, or -1 while every entry awaits the consumer.
  int SlotToFill() const { return cursor_.HasRoom() ? cursor_.WriteBlock() : -1; }
  // Producer: the next entry filled follows a gap in the stream.
  void NoteGap() { gapPending_ = true; }
  void Filled() {
    followsGap_[static_cast<size_t>(cursor_.WriteBlock())] = gapPending_;
    gapPending_ = false;
    cursor_.Written();
  }

  // Consumer: the entry to take, or -1 while none is filled.
  int SlotToTake() const { return cursor_.HasBlock() ? cursor_.ReadPosition() : -1; }
  // Consumer: whether the entry to take follows a gap.
  bool FollowsGap() const { return followsGap_[static_cast<size_t>(cursor_.ReadPosition())]; }
  void Taken() { cursor_.Consume(1); }

 private:
  SpscBlockCursor cursor_;
  bool gapPending_ = false;  // producer only
  // Per entry, written by its producer and read by its consumer; char, as
  // vector<bool> would pack neighbouring entries into one shared word.
  std::vector<char> followsGap_;
};

}  // namespace instrument
