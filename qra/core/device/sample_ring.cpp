/*
 * Hands out contiguous runs of one fixed sample array and keeps count of the free slots. Reserve
 * takes slots off the count and moves the write index; Release only adds to the count, so blocks
 * must come back in the order they were reserved.
 */
#include "qra/core/device/sample_ring.h"

#include "instrument/base/touch_pages.h"
#include "platform/assert/always_assert.h"

namespace qra {

SampleRing::SampleRing() {
  storage_.resize(kCapacity);
  instrument::TouchPages(storage_.mem, static_cast<size_t>(storage_.capacity) * sizeof(Cplx32f));
}

std::optional<SampleRing::Block> SampleRing::Reserve(int n) {
  ALWAYS_ASSERT("sample_ring", n >= 0 && n <= kCapacity);
  int index = writeIndex_.load();
  int skipped = 0;
  if (kCapacity - index < n) {
    // A block never wraps: the tail is abandoned and handed back with it.
    skipped = kCapacity - index;
    index = 0;
  }
  {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return interrupted_ || free_.load() >= skipped + n; });
    if (interrupted_) return std::nullopt;
  }
  Cplx32f* start = &storage_[index];
  index += n;
  writeIndex_ = index == kCapacity ? 0 : index;
  free_ -= skipped + n;
  // With 760 slots before the end, a block of 1000 starts at slot 0 and gives back 1760.
  return Block{start, skipped + n};
}

void SampleRing::Release(int slots) {
  {
    // Changed under the lock, so a waiter cannot miss the wake-up between its test and its sleep.
    std::lock_guard lock(mutex_);
    free_ += slots;
  }
  released_.notify_all();
}

void SampleRing::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  released_.notify_all();
}

void SampleRing::Resume() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

void SampleRing::Reset() {
  std::lock_guard lock(mutex_);
  free_ = kCapacity;
  writeIndex_ = 0;
}

}  // namespace qra
