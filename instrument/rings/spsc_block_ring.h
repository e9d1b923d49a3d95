#pragma once

// SpscBlockRing<T>: a ring of whole blocks between one producer thread and
// one consumer thread. The producer fills the next block in place and hands
// it over; the consumer reads from its position on and moves on by any count
// (a block, or a hop shorter or longer than one).
//
// A full ring refuses the producer rather than overwriting what the consumer
// has yet to read, and an empty one offers the consumer nothing: neither side
// ever waits here. What a refused producer does with its block (drop it and
// report the loss) and when a consumer looks again are its owner's choice,
// so the owner's waits stay bounded by whatever bounds its source.
//
// The mirror: `mirror` elements after the last block repeat the start of
// block 0, copied when block 0 is filled, so that a window of up to `mirror`
// elements is contiguous from any read position, even one just before the
// ring's end. It cannot be overwritten while read: block 0 is refilled only
// once the consumer has consumed past the mirror's last lap.
//
// Ordering: Written publishes the block and its mirror (release); a consumer
// that saw them through Available (acquire) reads them complete. Consume
// hands the space back the same way.
//
// SpscBlockCursor is the hand-over alone, for rings whose entries are kept
// elsewhere (an array of work entries, one block each).

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/vector.h"
#include "platform/assert/always_assert.h"

namespace instrument {

class SpscBlockCursor {
 public:
  SpscBlockCursor(int blocks, int blockLength) : blocks_(blocks), blockLength_(blockLength) {
    ALWAYS_ASSERT("spsc_block_ring", blocks >= 1 && blockLength >= 1 && int64_t{blocks} * blockLength <= INT32_MAX);
  }
  SpscBlockCursor(const SpscBlockCursor&) = delete;
  SpscBlockCursor& operator=(const SpscBlockCursor&) = delete;

  int Blocks() const { return blocks_; }
  int BlockLength() const { return blockLength_; }
  int Capacity() const { return blocks_ * blockLength_; }

  // Producer: whether the next block fits without overwriting unread elements.
  bool HasRoom() const { return available_.load(std::memory_order_acquire) <= Capacity() - blockLength_; }
  // Producer: the block to fill next (0 .. Blocks()-1).
  int WriteBlock() const { return writeBlock_; }
  // Producer: the block is filled (HasRoom() was true); hands it over.
  void Written() {
    writeBlock_ = writeBlock_ + 1 == blocks_ ? 0 : writeBlock_ + 1;
    available_.fetch_add(blockLength_, std::memory_order_acq_rel);
  }

  // Consumer: elements handed over and not yet consumed.
  int Available() const { return available_.load(std::memory_order_acquire); }
  bool HasBlock() const { return Available() >= blockLength_; }
  // Consumer: the element index (0 .. Capacity()-1) to read from.
  int ReadPosition() const { return read_; }
  // Consumer: moves on by `count` (at most Available()) elements.
  void Consume(int count) {
    read_ += count;
    if (read_ >= Capacity()) read_ -= Capacity();
    available_.fetch_sub(count, std::memory_order_acq_rel);
  }

 private:
  const int blocks_;
  const int blockLength_;
  std::atomic<int> available_{0};
  int writeBlock_ = 0;  // producer only
  int read_ = 0;        // consumer only
};

template <typename T>
class SpscBlockRing {
 public:
  // `blocks` blocks of `blockLength` elements, and `mirror` (0 .. blockLength)
  // more that repeat block 0's start; all zeroed once here, so that no page is
  // first touched on the streaming path. Throws std::bad_alloc when the ring
  // cannot be had.
  SpscBlockRing(int blocks, int blockLength, int mirror = 0) : cursor_(blocks, blockLength), mirror_(mirror) {
    ALWAYS_ASSERT("spsc_block_ring", mirror >= 0 && mirror <= blockLength);
    const int64_t length = int64_t{cursor_.Capacity()} + mirror;
    elements_.resize(length);
    if (elements_.capacity == 0) throw std::bad_alloc();
    std::memset(static_cast<void*>(elements_.mem), 0, static_cast<size_t>(length) * sizeof(T));
  }
  SpscBlockRing(const SpscBlockRing&) = delete;
  SpscBlockRing& operator=(const SpscBlockRing&) = delete;

  int Blocks() const { return cursor_.Blocks(); }
  int BlockLength() const { return cursor_.BlockLength(); }
  int Capacity() const { return cursor_.Capacity(); }

  // Producer: fill WriteBlock() (BlockLength() elements) only while HasRoom(),
  // then call Written().
  bool HasRoom() const { return cursor_.HasRoom(); }
  T* WriteBlock() { return elements_.mem + int64_t{cursor_.WriteBlock()} * cursor_.BlockLength(); }
  void Written() {
    if (cursor_.WriteBlock() == 0 && mirror_ > 0) {
      std::memcpy(static_cast<void*>(elements_.mem + cursor_.Capacity()), elements_.mem,
                  static_cast<size_t>(mirror_) * sizeof(T));
    }
    cursor_.Written();
  }

  // Consumer: Available() elements may be read from Read(); contiguous up to
  // the ring's end plus the mirror.
  int Available() const { return cursor_.Available(); }
  bool HasBlock() const { return cursor_.HasBlock(); }
  const T* Read() const { return elements_.mem + cursor_.ReadPosition(); }
  void Consume(int count) { cursor_.Consume(count); }

 private:
  SpscBlockCursor cursor_;
  const int mirror_;
  DSP::Vector<T> elements_;
};

}  // namespace instrument
