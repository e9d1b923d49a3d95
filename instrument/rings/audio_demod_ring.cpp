/*
 * Passes audio blocks from writer to reader through running counts, written_ and read_, whose
 * remainder by blockCount_ picks the slot. The semaphore only wakes the reader; the counts and
 * flags decide what Get returns, so surplus releases cost just an extra pass of its loop.
 */
#include "instrument/rings/audio_demod_ring.h"

#include <algorithm>
#include <new>

#include "dsp/copy.h"

namespace instrument {

AudioBlockRing::AudioBlockRing(int blockSamples, int blocks) : blockSamples_(blockSamples), blockCount_(blocks) {
  blocks_.resize(int64_t{blocks} * blockSamples);
  if (blocks_.capacity == 0) throw std::bad_alloc();
}

void AudioBlockRing::Publish(const float* block) {
  {
    std::lock_guard lock(mutex_);
    DSP::Copy_32f(block, blocks_.mem + static_cast<int64_t>(written_ % blockCount_) * blockSamples_, blockSamples_);
    ++written_;
  }
  ready_.release();
}

void AudioBlockRing::End(int status) {
  // The status goes in before the flag's release store, so a reader that sees the flag also sees
  // the status.
  endStatus_.store(status, std::memory_order_relaxed);
  ended_.store(true, std::memory_order_release);
  ready_.release();
}

bool AudioBlockRing::TakeBlock(float* dst) {
  std::lock_guard lock(mutex_);
  if (read_ == written_) return false;
  // Blocks older than the last blockCount_ were overwritten.
  const uint64_t oldest = written_ - std::min<uint64_t>(written_, static_cast<uint64_t>(blockCount_));
  // With 30 blocks and written_ at 35, oldest is 5: a read_ of 2 jumps to 5, losing three blocks.
  if (read_ < oldest) {
    read_ = oldest;
    overrun_ = true;
  }
  DSP::Copy_32f(blocks_.mem + static_cast<int64_t>(read_ % blockCount_) * blockSamples_, dst, blockSamples_);
  ++read_;
  return true;
}

void AudioBlockRing::Stop(int status) {
  stopStatus_.store(status, std::memory_order_relaxed);
  stopped_.store(true, std::memory_order_release);
  ready_.release();
  // Get holds this mutex throughout, so the flag and the wake-up must come first.
  const std::lock_guard readerLeft(readerMutex_);
}

int AudioBlockRing::Get(float* dst) {
  const std::lock_guard reading(readerMutex_);
  while (true) {
    if (stopped_.load(std::memory_order_acquire)) return stopStatus_.load(std::memory_order_relaxed);
    // Ended is read before the ring, so a block published before the end
    // is never missed.
    const bool ended = ended_.load(std::memory_order_acquire);
    if (TakeBlock(dst)) return 0;
    if (ended) return endStatus_.load(std::memory_order_relaxed);
    (void)ready_.try_acquire_for(kWaitSlice);
  }
}

}  // namespace instrument
