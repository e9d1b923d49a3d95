#include "qra/core/device/sample_ring.h"

#include "instrument/base/touch_pages.h"
#include "platform/assert/always_assert.h"

namespace qra {

SampleRing::SampleRing() {
  storage_.resize(kCapacity);
  instrument::TouchPages(storage_.mem, static_cast<size_t>(storage_.capacity) * sizeof(Cplx32f));
}

SampleRing::Block SampleRing::Reserve(int n) {
  ALWAYS_ASSERT("sample_ring", n >= 0 && n <= kCapacity);
  int index = writeIndex_.load();
  int skipped = 0;
  if (kCapacity - index < n) {
    // A block never wraps: the tail is abandoned and handed back with it.
    skipped = kCapacity - index;
    index = 0;
    free_ -= skipped;
  }
  {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return free_.load() >= n; });
  }
  Cplx32f* start = &storage_[index];
  index += n;
  writeIndex_ = index == kCapacity ? 0 : index;
  free_ -= n;
  return {start, skipped + n};
}

void SampleRing::Release(int slots) {
  {
    std::lock_guard lock(mutex_);
    free_ += slots;
  }
  released_.notify_all();
}

}  // namespace qra
