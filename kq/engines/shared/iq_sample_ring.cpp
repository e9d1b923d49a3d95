#include "kq/engines/shared/iq_sample_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/assert/always_assert.h"

namespace kq {
namespace {

// One sample period at 486111.111 samples per second, in seconds.
constexpr double kSamplePeriod = 2.0571428571433274e-6;

// Copies count samples between a linear array and the ring starting at
// `position`, wrapping at the end; returns the position after the last one.
int CopyIntoRing(const Ipp32fc* src, int count, Ipp32fc* ring, int capacity, int position) {
  const int first = std::min(count, capacity - position);
  std::memcpy(ring + position, src, sizeof(Ipp32fc) * static_cast<size_t>(first));
  std::memcpy(ring, src + first, sizeof(Ipp32fc) * static_cast<size_t>(count - first));
  const int end = position + count;
  return end >= capacity ? end - capacity : end;
}

int CopyFromRing(const Ipp32fc* ring, int capacity, int position, Ipp32fc* dst, int count) {
  const int first = std::min(count, capacity - position);
  std::memcpy(dst, ring + position, sizeof(Ipp32fc) * static_cast<size_t>(first));
  std::memcpy(dst + first, ring, sizeof(Ipp32fc) * static_cast<size_t>(count - first));
  const int end = position + count;
  return end >= capacity ? end - capacity : end;
}

}  // namespace

void IQCircularBuffer::Resize(int capacity) {
  const std::lock_guard<std::mutex> guard(lock_);
  storage_.assign(static_cast<size_t>(std::max(capacity, 0)), Ipp32fc{0.0f, 0.0f});
  capacity_ = static_cast<int32_t>(storage_.size());
  readPos_ = 0;
  writePos_ = 0;
}

int IQCircularBuffer::Capacity() const { return capacity_.load(); }

int IQCircularBuffer::SizeOf(int32_t readPos, int32_t writePos) const {
  const int held = writePos - readPos;
  return held < 0 ? held + capacity_.load() : held;
}

int IQCircularBuffer::Size() const { return SizeOf(readPos_.load(), writePos_.load()); }

void IQCircularBuffer::Append(const Ipp32fc* src, int count, int seconds, int millis) {
  const std::lock_guard<std::mutex> guard(lock_);
  const int capacity = Capacity();
  ALWAYS_ASSERT("kq_iq_circular_buffer", count <= Capacity());
  ALWAYS_ASSERT("kq_iq_circular_buffer", count >= 0);
  if (count >= capacity - Size()) {
    readPos_ = 0;
    writePos_ = 0;
    sampleLoss_ = 1;
  }
  if (readPos_.load() == writePos_.load()) {
    startSeconds_ = seconds;
    startMillis_ = millis;
    startFractionMs_ = 0.0;
  }
  if (count > 0) {
    writePos_ = CopyIntoRing(src, count, storage_.data(), capacity, writePos_.load());
  }
}

void IQCircularBuffer::Read(Ipp32fc* dst, int want, int& got, int decimation) {
  const std::lock_guard<std::mutex> guard(lock_);
  // A negative request reads nothing rather than a negative count.
  got = std::max(0, std::min(want, Size()));
  if (got == 0) {
    return;
  }
  readPos_ = CopyFromRing(storage_.data(), Capacity(), readPos_.load(), dst, got);
  // The part of a millisecond left over is kept for the next read, so that
  // reads shorter than a millisecond move the start time on together.
  const double elapsedMs = static_cast<double>(decimation) * got * kSamplePeriod * 1000.0 + startFractionMs_;
  const double wholeMs = std::floor(elapsedMs);
  startFractionMs_ = elapsedMs - wholeMs;
  startMillis_ += static_cast<int32_t>(wholeMs);
  startSeconds_ += startMillis_ / 1000;
  startMillis_ %= 1000;
}

void IQCircularBuffer::Purge() {
  const std::lock_guard<std::mutex> guard(lock_);
  readPos_ = 0;
  writePos_ = 0;
  sampleLoss_ = 0;
}

int IQCircularBuffer::SampleLoss() { return sampleLoss_.exchange(0); }

// Under the lock: the worker moves the start time while it appends, and an
// unlocked copy could pair the seconds of one start with the milliseconds of
// another.
void IQCircularBuffer::GetStartingTime(int& seconds, int& millis) const {
  const std::lock_guard<std::mutex> guard(lock_);
  seconds = startSeconds_;
  millis = startMillis_;
}

}  // namespace kq
