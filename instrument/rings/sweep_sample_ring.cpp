#include "instrument/rings/sweep_sample_ring.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/assert/always_assert.h"

namespace instrument {

namespace {

constexpr const char* kSource = "sweep_sample_ring";
constexpr int64_t kComfortableSamples = 5000000;  // about 20 MB of 16-bit pairs
constexpr int64_t kWholeSweepSamples = 50000000;  // about 200 MB
constexpr int64_t kMinimumSteps = 3;

}  // namespace

int64_t SweepSampleRing::SizeFor(int64_t stepSamples, int64_t stepCount) {
  ALWAYS_ASSERT(kSource, stepSamples > 0 && stepCount > 0);
  int64_t size = std::max(kMinimumSteps * stepSamples, (kComfortableSamples / stepSamples) * stepSamples);
  const int64_t wholeSweep = std::min(stepCount * stepSamples, (kWholeSweepSamples / stepSamples) * stepSamples);
  return std::max(size, wholeSweep);
}

int64_t SweepSampleRing::SizeForPieces(int64_t blockSamples) {
  ALWAYS_ASSERT(kSource, blockSamples > 0);
  return std::max(kMinimumSteps * blockSamples, (kComfortableSamples / blockSamples) * blockSamples);
}

bool SweepSampleRing::Allocate(int64_t samples, int64_t blockSamples) {
  ALWAYS_ASSERT(kSource, blockSamples > 0 && samples % blockSamples == 0);
  ring_.resize(samples);
  blockSamples_ = blockSamples;
  writeIndex_ = 0;
  written_ = 0;
  origin_.store(0);
  filled_.store(0);
  std::lock_guard lock(releaseMutex_);
  released_.assign(static_cast<size_t>(samples / blockSamples), false);
  oldestBlock_ = 0;
  return ring_.capacity == samples;
}

bool SweepSampleRing::Write(const Cplx16s* src, int64_t count) {
  const int64_t size = ring_.capacity;
  ALWAYS_ASSERT(kSource, count >= 0 && count <= size);
  if (filled_.load() == 0 && writeIndex_ != 0) RestartAtStart();
  bool waited = false;
  if (size - filled_.load() < count) {
    waited = true;
    std::unique_lock lock(releaseMutex_);
    spaceFreed_.wait(lock, [&] { return size - filled_.load() >= count; });
  }
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = std::min(count - done, size - writeIndex_);
    std::memcpy(ring_.mem + writeIndex_, src + done, static_cast<size_t>(piece) * sizeof(Cplx16s));
    done += piece;
    writeIndex_ = (writeIndex_ + piece) % size;
  }
  written_ += count;
  filled_.fetch_add(count);
  return waited;
}

// Every block written has been released (each release frees whole blocks, so
// written_ is a whole number of them), and none is read any more.
void SweepSampleRing::RestartAtStart() {
  std::lock_guard lock(releaseMutex_);
  oldestBlock_ = 0;
  writeIndex_ = 0;
  origin_.store(written_, std::memory_order_release);
}

void SweepSampleRing::ReleaseBlocks(int64_t index, int64_t count) {
  ALWAYS_ASSERT(kSource, count >= 0 && index + count * blockSamples_ <= ring_.capacity);
  int64_t freed = 0;
  {
    std::lock_guard lock(releaseMutex_);
    const auto blocks = static_cast<int64_t>(released_.size());
    const int64_t first = index / blockSamples_;
    for (int64_t block = first; block < first + count; ++block) released_[static_cast<size_t>(block)] = true;
    while (released_[static_cast<size_t>(oldestBlock_)]) {
      released_[static_cast<size_t>(oldestBlock_)] = false;
      oldestBlock_ = oldestBlock_ + 1 == blocks ? 0 : oldestBlock_ + 1;
      freed += blockSamples_;
    }
    // Under the lock: the writer tests the fill level under it before it
    // sleeps, so it cannot miss this change.
    if (freed == 0) return;
    filled_.fetch_sub(freed);
  }
  // After unlocking, so that the writer does not wake into the held lock.
  spaceFreed_.notify_one();
}

}  // namespace instrument
