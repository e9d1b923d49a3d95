#pragma once

// AudioBlockRing: the finished audio blocks between an audio engine's work
// thread and the caller of GetAudio, the newest kept: by default 30 blocks of
// 1000 samples (about one second); an engine with other blocks gives its own
// size and count.
//
// A reader more than a ring's count of blocks behind has lost the oldest blocks; it goes on
// from the oldest block still held, never reading one the writer is
// overwriting. When the writer ends (its I/Q source failed), Get returns the
// source's status once the blocks written before are read.
//
// Threading: one writer (Publish, End) and one reader (Get). The block copies
// run under one mutex, held for a 4 KB copy at a time, so neither side ever
// waits for longer than that; Get sleeps on a semaphore between blocks. Get's
// wait is bounded by the writer: its source's fetch is bounded by the
// transport's time-out, after which End is called. The owner calls Stop
// before the ring goes: a reader waiting in Get is released then, and Stop
// returns only once it has left.
//
// Not an SpscBlockRing: the writer never waits or refuses but overwrites the
// oldest block (the listener wants the newest audio), and the reader blocks,
// bounded, until a block, the end or a stop arrives.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <utility>

#include "dsp/vector.h"

namespace instrument {

class AudioBlockRing {
 public:
  static constexpr int kBlockSamples = 1000;
  static constexpr int kBlocks = 30;

  // Throws std::bad_alloc when the ring cannot be had.
  explicit AudioBlockRing(int blockSamples = kBlockSamples, int blocks = kBlocks);
  AudioBlockRing(const AudioBlockRing&) = delete;
  AudioBlockRing& operator=(const AudioBlockRing&) = delete;

  int BlockSamples() const { return blockSamples_; }

  // Writer: appends one block of BlockSamples() values.
  void Publish(const float* block);
  // Writer: no more blocks will come; `status` (negative) is what Get
  // returns once the ring is read empty.
  void End(int status);

  // Reader: copies the oldest block not yet read into dst and returns 0;
  // waits while none is there. Once the writer has ended and every block is
  // read, returns the status End was given; once the ring is stopped,
  // returns Stop's status at once.
  int Get(float* dst);
  // Reader: whether Get skipped overwritten blocks since the last call, so
  // that an engine can report the gap in its audio.
  bool TakeOverrun() { return std::exchange(overrun_, false); }

  // Owner, any thread: every Get from now on returns `status` (negative)
  // without reading; a Get waiting now returns it at once. Returns when no
  // reader is inside Get any more.
  void Stop(int status);

 private:
  static constexpr std::chrono::milliseconds kWaitSlice{50};

  bool TakeBlock(float* dst);

  const int blockSamples_;
  const int blockCount_;
  std::mutex mutex_;
  DSP::Vector<float> blocks_;  // guarded by mutex_
  uint64_t written_ = 0;       // guarded by mutex_: blocks published
  uint64_t read_ = 0;          // reader only
  bool overrun_ = false;       // reader only
  std::atomic<bool> ended_{false};
  std::atomic<int> endStatus_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<int> stopStatus_{0};
  std::counting_semaphore<> ready_{0};
  // Held by the reader for the whole of Get, so that Stop can wait for it to
  // leave.
  std::mutex readerMutex_;
};

}  // namespace instrument
