/*
 * Keeps a circular store of complex samples together with its bookkeeping, all counted from the
 * read point. Append copies a chunk in at the write position and works the time of the oldest
 * stored sample back from the chunk's own time. Read copies samples out, hands over the markers
 * that lie among them, and moves the remaining markers and that time forward. Both share the fill
 * count, changed under the mutex and published last, so a lock-free size check does not count
 * samples still being copied.
 */
#include "wz/engines/iq/iq_engine_ring.h"

#include <algorithm>
#include <cmath>

#include "dsp/convert.h"
#include "platform/assert/always_assert.h"
#include "wz/core/model/sampling.h"

namespace wz {
namespace {

constexpr int64_t kRingNanosPerSecond = 1000000000;

// Moves the positions below `span` out of `list`, hands each to `take`, and
// counts the rest from the new read point.
template <typename Take>
void Consume(std::vector<int>& list, int span, Take take) {
  // The search stops at the first position not below span, so the list must be ascending. With {3,
  // 10, 25} and a span of 12, 3 and 10 are taken and 25 stays as 13.
  const auto end = std::find_if(list.begin(), list.end(), [span](int p) { return p >= span; });
  for (auto it = list.begin(); it != end; ++it) take(*it);
  list.erase(list.begin(), end);
  for (int& p : list) p -= span;
}

}  // namespace

IQCircularBuffer::IQCircularBuffer(IQSampleStore& store) : store_(store), capacity_(static_cast<int>(store.size())) {
  triggers_.reserve(kMaxTriggers);
  losses_.reserve(kMaxLosses);
}

void IQCircularBuffer::Resize(int samples) {
  std::lock_guard lock(mutex_);
  store_.resize(static_cast<size_t>(samples));
  capacity_ = samples;
  Empty();
}

void IQCircularBuffer::Clear() {
  std::lock_guard lock(mutex_);
  Empty();
  sampleLoss_.store(false);
}

// Leaves sampleLoss_ alone: Append empties the ring and then raises that flag, while Clear lowers
// it itself.
void IQCircularBuffer::Empty() {
  triggers_.clear();
  losses_.clear();
  read_ = write_ = 0;
  fill_.store(0, std::memory_order_release);
}

int64_t IQCircularBuffer::NanosPerSample(int decimationExponent, double sampleRate) {
  // Rounded to whole nanoseconds: at the nominal rate, exponent 3 gives 25 x 8 = 200 ns.
  return std::llround(25.0 * std::ldexp(1.0, decimationExponent) * (kSampleRate / sampleRate));
}

void IQCircularBuffer::Append(const Cplx32f* src, int count, const int* triggers, int nTriggers, unsigned sec,
                              unsigned nsec, int decimationExponent, double sampleRate, int lossIndex) {
  std::lock_guard lock(mutex_);
  ALWAYS_ASSERT("wz_iq_ring", count <= capacity_);
  int fill = fill_.load(std::memory_order_relaxed);
  // A chunk that would exactly fill the free space counts as not fitting. A full loss list is
  // handled the same way, so that the new gap is not forgotten.
  if (capacity_ - fill <= count || (lossIndex >= 0 && static_cast<int>(losses_.size()) == kMaxLosses)) {
    // No room: the client has not read for a while, so what it gets next
    // starts after a gap.
    Empty();
    sampleLoss_.store(true);
    losses_.push_back(0);
    fill = 0;
  }
  // Setting the time anew with every chunk keeps rounding in Read's steps from adding up. With
  // 1,000 samples stored at 100 ns each, the read point lies 100,000 ns before this chunk.
  readTime_ = static_cast<int64_t>(sec) * kRingNanosPerSecond + nsec -
              fill * NanosPerSample(decimationExponent, sampleRate);

  const int first = std::min(count, capacity_ - write_);
  std::copy_n(src, first, store_.data() + write_);
  std::copy_n(src + first, count - first, store_.data());
  write_ = (write_ + count) % capacity_;

  for (int k = 0; k < nTriggers && triggers != nullptr; ++k) {
    if (static_cast<int>(triggers_.size()) == kMaxTriggers) break;
    triggers_.push_back(fill + triggers[k]);
  }
  if (lossIndex >= 0) losses_.push_back(fill + lossIndex);
  fill_.store(fill + count, std::memory_order_release);
}

void IQCircularBuffer::Read(void* dst, int want, int& got, int* triggers, int maxTriggers, int& nTriggers,
                            int decimationExponent, double sampleRate, int& sec, int& nsec, int type,
                            bool& loss) {
  std::lock_guard lock(mutex_);
  loss = false;
  nTriggers = 0;
  const int fill = fill_.load(std::memory_order_relaxed);
  got = std::min(want, fill);
  if (got < 1) {
    got = 0;
    return;
  }
  const int first = std::min(got, capacity_ - read_);
  const Cplx32f* src = store_.data() + read_;
  if (type == kComplex16s) {
    auto* out = static_cast<Cplx16s*>(dst);
    DSP::Convert_32fc16sc(src, out, first);
    DSP::Convert_32fc16sc(store_.data(), out + first, got - first);
  } else {
    auto* out = static_cast<Cplx32f*>(dst);
    std::copy_n(src, first, out);
    std::copy_n(store_.data(), got - first, out + first);
  }
  read_ = (read_ + got) % capacity_;

  const int room = triggers != nullptr ? std::max(maxTriggers, 0) : 0;
  // Triggers beyond the caller's room are still removed, so they do not turn up in a later read.
  Consume(triggers_, got, [&](int p) {
    if (nTriggers < room) triggers[nTriggers++] = p;
  });
  Consume(losses_, got, [&](int) { loss = true; });

  sec = static_cast<int>(readTime_ / kRingNanosPerSecond);
  nsec = static_cast<int>(readTime_ % kRingNanosPerSecond);
  readTime_ += got * NanosPerSample(decimationExponent, sampleRate);
  fill_.store(fill - got, std::memory_order_release);
}

}  // namespace wz
