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

std::shared_ptr<FourStepScratchPool> FourStepScratchPool::For(int n1, ptrdiff_t rowPitch, int tileColumns,
                                                              ptrdiff_t powerFloats) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  std::weak_ptr<FourStepScratchPool>& entry = registry.pools[n1];
  if (std::shared_ptr<FourStepScratchPool> pool = entry.lock()) {
    return pool;
  }
  auto pool = std::make_shared<FourStepScratchPool>(n1, rowPitch, tileColumns, powerFloats);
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
    Free(slot.scratch);
  }
}

bool FourStepScratchPool::Make(Scratch& scratch) {
  const size_t rows = static_cast<size_t>(n1_);
  scratch.matrix = fftwf_alloc_complex(rows * static_cast<size_t>(rowPitch_));
  bool made = scratch.matrix != nullptr;
  for (Lane& lane : scratch.lanes) {
    lane.tile = fftwf_alloc_complex(rows * static_cast<size_t>(tileColumns_));
    lane.row = fftwf_alloc_complex(static_cast<size_t>(rowPitch_));
    lane.powers = fftwf_alloc_real(static_cast<size_t>(powerFloats_));
    made = made && lane.tile && lane.row && lane.powers;
  }
  if (made) {
    made_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  Free(scratch);
  scratch = {};
  return false;
}

void FourStepScratchPool::Free(Scratch& scratch) {
  fftwf_free(scratch.matrix);
  for (Lane& lane : scratch.lanes) {
    fftwf_free(lane.tile);
    fftwf_free(lane.row);
    fftwf_free(lane.powers);
  }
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
