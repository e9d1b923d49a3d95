#pragma once

// SweepSampleRing: the complex samples of a streaming sweep between the
// transfer thread, which copies the instrument's 16-bit samples in as they
// arrive, and the work threads, which read them in place and release them
// block by block (a block being the instrument's data unit) as they take
// them in.
//
// The samples stay 16-bit: the work threads convert them as they window
// each FFT block (SweepFFT), in a pass they make anyway. Converted to floats
// here, they took a pass of the transfer thread's, and twice the bytes of a
// ring that is cold memory (a whole sweep of up to fifty million samples).
//
// Threading: one writer (the transfer thread) and any number of readers, each
// reading only the blocks of the step it claimed. The fill level is atomic:
// the writer only writes free space, and waits (without polling) for the
// readers to free it when the ring is full. It sleeps at once: the atomic
// wait of libstdc++ spins with sched_yield first, on the cores the readers
// need.
//
// Readers may release their blocks out of order. The free space is the run of
// released blocks at the oldest end of the ring, so a block released ahead of
// an older one is only freed with it: freeing it at once would let the writer
// overwrite the older block while its reader still works on it.
//
// When the ring is empty (every block written has been released), the next
// write starts again at the ring's start: a run of short sweeps, each of
// which empties the ring, then keeps using the same memory, which is still in
// the caches, instead of stepping through the whole ring in cold memory.
// Readers therefore find a block through SlotOf, by its number in writing
// order.
//
// Not an SpscBlockRing: several readers release blocks out of order, and the
// writer waits for room instead of refusing a transfer (a sweep loses no
// sample to a slow host).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"

namespace instrument {

class SweepSampleRing {
 public:
  // Ring length in samples for steps of `stepSamples` samples (both passes of
  // a step): at least three steps and about five million samples, and the
  // whole sweep when it fits into fifty million. Always whole steps.
  static int64_t SizeFor(int64_t stepSamples, int64_t stepCount);
  // Ring length in blocks of `blockSamples`: about five million samples (at
  // least three blocks) whatever the sweep, so that memory does not follow
  // the sweep's length or time.
  static int64_t SizeForPieces(int64_t blockSamples);

  // `samples` in blocks of `blockSamples` (a whole number of them). False
  // when the ring cannot be allocated (it stays empty).
  bool Allocate(int64_t samples, int64_t blockSamples);

  // Writer: waits until `count` samples fit, then copies them in at the
  // write position, continuing at the start when the end is reached. True
  // when it had to wait for the readers. count must not exceed the ring.
  bool Write(const Cplx16s* src, int64_t count);

  const Cplx16s* At(int64_t index) const { return ring_.mem + index; }

  // Reader: the index of the block written as the `serial`-th (from 0, in
  // blocks since Allocate). Valid while that block, written and not yet
  // released, is held by the caller: the start cannot move before it is
  // released.
  int64_t IndexOf(int64_t serial) const {
    return (serial * blockSamples_ - origin_.load(std::memory_order_acquire)) % ring_.capacity;
  }

  // Reader: the `count` blocks from `index` on (in place, not past the
  // ring's end) have been taken in. Their space is free once every older
  // block is released as well. A step's run of blocks goes in one call: one
  // trip through the lock the readers share rather than one a block.
  void ReleaseBlocks(int64_t index, int64_t count);

  int64_t Size() const { return ring_.capacity; }
  int64_t BlockSamples() const { return blockSamples_; }

 private:
  // Writer, on an empty ring: the next write goes to the ring's start.
  void RestartAtStart();

  DSP::Vector<Cplx16s> ring_;
  int64_t blockSamples_ = 0;
  int64_t writeIndex_ = 0;  // writer only
  int64_t written_ = 0;     // writer only: samples written since Allocate
  // Samples written before the write position last went back to the start
  // of an empty ring (a whole number of blocks).
  std::atomic<int64_t> origin_{0};
  // Samples written and not yet freed.
  std::atomic<int64_t> filled_{0};
  std::mutex releaseMutex_;
  std::condition_variable spaceFreed_;  // the writer waits on it with releaseMutex_
  std::vector<bool> released_;  // guarded by releaseMutex_: per block of the ring
  int64_t oldestBlock_ = 0;     // guarded by releaseMutex_: the next block to free
};

}  // namespace instrument
