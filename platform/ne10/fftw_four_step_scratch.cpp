#include "platform/ne10/fftw_four_step_scratch.h"

#include <map>
#include <mutex>

namespace platform::fftw {
namespace {

// Pools by row count, while an object holds them. Never destroyed, as the
// plan cache: an object inside another static object may be released after
// this file's statics would have been.
struct Registry {
  std::mutex mutex;
  std::map<int, std::weak_ptr<FourStepScratchPool>> pools;  // guarded by mutex
};

Registry& TheRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

}  // namespace

std::shared_ptr<FourStepScratchPool> FourStepScratchPool::For(int n1, ptrdiff_t rowPitch, int tileColumns) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  std::weak_ptr<FourStepScratchPool>& entry = registry.pools[n1];
  if (std::shared_ptr<FourStepScratchPool> pool = entry.lock()) {
    return pool;
  }
  auto pool = std::make_shared<FourStepScratchPool>(n1, rowPitch, tileColumns);
  // The first scratch is made now, on the planning thread, so that a length
  // used by one transform at a time allocates nothing while it transforms.
  if (!pool->Make(pool->slots_[0].scratch)) {
    return nullptr;
  }
  entry = pool;
  return pool;
}

FourStepScratchPool::~FourStepScratchPool() {
  for (Slot& slot : slots_) {
    fftwf_free(slot.scratch.matrix);
    fftwf_free(slot.scratch.tile);
  }
}

bool FourStepScratchPool::Make(Scratch& scratch) {
  const size_t rows = static_cast<size_t>(n1_);
  scratch.matrix = fftwf_alloc_complex(rows * static_cast<size_t>(rowPitch_));
  scratch.tile = fftwf_alloc_complex(rows * static_cast<size_t>(tileColumns_));
  if (scratch.matrix && scratch.tile) {
    made_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  fftwf_free(scratch.matrix);
  fftwf_free(scratch.tile);
  scratch = {};
  return false;
}

const FourStepScratchPool::Scratch* FourStepScratchPool::Take() {
  for (Slot& slot : slots_) {
    if (slot.inUse.test_and_set(std::memory_order_acquire)) {
      continue;
    }
    if (slot.scratch.matrix || Make(slot.scratch)) {
      return &slot.scratch;
    }
    slot.inUse.clear(std::memory_order_release);
    return nullptr;
  }
  return nullptr;
}

void FourStepScratchPool::Give(const Scratch* scratch) {
  for (Slot& slot : slots_) {
    if (&slot.scratch == scratch) {
      slot.inUse.clear(std::memory_order_release);
      return;
    }
  }
}

}  // namespace platform::fftw
