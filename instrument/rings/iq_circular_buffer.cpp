#include "instrument/rings/iq_circular_buffer.h"

#include <algorithm>
#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/types.h"
#include "instrument/base/touch_pages.h"

namespace instrument {

IQCircularBuffer::IQCircularBuffer(IQRingStorage& storage) : storage_(storage) {}

void IQCircularBuffer::Resize(int samples, int type) {
  if (type == kComplex32f) bytesPerSample_ = sizeof(Cplx32f);
  if (type == kComplex16s) bytesPerSample_ = sizeof(Cplx16s);
  type_ = type;
  capacitySamples_ = static_cast<uint64_t>(std::max(samples, 0));
  capacityBytes_ = capacitySamples_ * static_cast<uint64_t>(bytesPerSample_);
  // Only the bytes the resize added: those the vector moved on growing were
  // touched by the move, and pages kept from an earlier, larger size stay
  // mapped.
  const size_t before = storage_.size();
  storage_.resize(capacityBytes_);
  if (storage_.size() > before) TouchPages(storage_.data() + before, storage_.size() - before);
  Clear();
}

void IQCircularBuffer::Clear() {
  std::lock_guard lock(mutex_);
  ClearLocked();
  sampleLoss_.store(false, std::memory_order_release);
}

void IQCircularBuffer::ClearLocked() {
  fill_.store(0, std::memory_order_release);
  writeByte_ = 0;
  readByte_ = 0;
  triggerHead_ = 0;
  triggerCount_ = 0;
  samplesRead_ = 0.0;
  samplesAppended_ = 0.0;
  gapHead_ = 0;
  gapCount_ = 0;
  dropPending_.store(false, std::memory_order_release);
}

// The consumer's loss flag stays: a gap it has already been handed must still
// be reported.
void IQCircularBuffer::DiscardAfterLoss() {
  ClearLocked();
  PushGap(0.0, 0);  // its time comes with the block that follows
}

void IQCircularBuffer::SetSampleRate(double rate) { nanosPerSample_ = 1e9 / rate; }

void IQCircularBuffer::PushTrigger(double absolutePosition) {
  if (triggerCount_ == kMaxPendingTriggers) return;
  triggers_[static_cast<size_t>((triggerHead_ + triggerCount_) % kMaxPendingTriggers)] = absolutePosition;
  ++triggerCount_;
}

bool IQCircularBuffer::PushGap(double absolutePosition, int64_t time) {
  if (gapCount_ == kMaxPendingGaps) return false;
  gaps_[static_cast<size_t>((gapHead_ + gapCount_) % kMaxPendingGaps)] = {absolutePosition, time};
  ++gapCount_;
  return true;
}

void IQCircularBuffer::Append(const void* src, int n, const double* triggers, int nTriggers,
                              int64_t firstSampleTime) {
  if (n < 1 || capacityBytes_ == 0) return;
  std::lock_guard lock(mutex_);
  uint64_t fill = fill_.load(std::memory_order_relaxed);
  const bool dropped = dropPending_.exchange(false, std::memory_order_acq_rel);
  if (fill + static_cast<uint64_t>(n) >= capacitySamples_ ||
      (dropped && !PushGap(samplesAppended_, firstSampleTime))) {
    DiscardAfterLoss();
    fill = 0;
  }
  // A block larger than the whole ring keeps only what fits, newest last.
  const uint64_t bytes = std::min(static_cast<uint64_t>(n) * static_cast<uint64_t>(bytesPerSample_),
                                  capacityBytes_);
  const auto* in = static_cast<const uint8_t*>(src);
  const uint64_t room = capacityBytes_ - writeByte_;
  if (bytes > room) {
    DSP::Copy_8u(in, storage_.data() + writeByte_, static_cast<int>(room));
    DSP::Copy_8u(in + room, storage_.data(), static_cast<int>(bytes - room));
    writeByte_ = bytes - room;
  } else {
    DSP::Copy_8u(in, storage_.data() + writeByte_, static_cast<int>(bytes));
    writeByte_ += bytes;
    if (writeByte_ == capacityBytes_) writeByte_ = 0;
  }

  for (int k = 0; k < nTriggers; ++k) PushTrigger(samplesAppended_ + triggers[k]);
  // The block re-anchors the samples stored since the last gap: all of them
  // when no gap is unread, else those after the newest gap.
  if (gapCount_ == 0) {
    oldestTime_ = firstSampleTime - static_cast<int64_t>(std::trunc(nanosPerSample_ * static_cast<double>(fill)));
  } else {
    Gap& newest = gaps_[static_cast<size_t>((gapHead_ + gapCount_ - 1) % kMaxPendingGaps)];
    newest.time = firstSampleTime - static_cast<int64_t>(std::trunc(nanosPerSample_ * (samplesAppended_ - newest.position)));
  }
  const uint64_t stored = bytes / static_cast<uint64_t>(bytesPerSample_);
  samplesAppended_ += static_cast<double>(stored);
  fill_.store(fill + stored, std::memory_order_release);
}

void IQCircularBuffer::CopyOut(uint64_t fromByte, int samples, void* dst, int outType, float scale) const {
  const uint8_t* src = storage_.data() + fromByte;
  if (type_ == kComplex32f && outType == kComplex32f) {
    if (scale == 1.0f) {
      DSP::Copy_32fc(reinterpret_cast<const Cplx32f*>(src), static_cast<Cplx32f*>(dst), samples);
    } else {
      DSP::MulC_32f(reinterpret_cast<const float*>(src), scale, static_cast<float*>(dst), 2 * samples);
    }
  } else if (type_ == kComplex16s && outType == kComplex32f) {
    DSP::Convert_16sc32fc(reinterpret_cast<const Cplx16s*>(src), static_cast<Cplx32f*>(dst), samples);
    if (scale != 1.0f) DSP::MulC_32f_I(scale, static_cast<float*>(dst), 2 * samples);
  } else if (type_ == kComplex32f && outType == kComplex16s) {
    DSP::Convert_32fc16sc(reinterpret_cast<const Cplx32f*>(src), static_cast<Cplx16s*>(dst), samples);
  } else if (type_ == kComplex16s && outType == kComplex16s) {
    DSP::Copy_16sc(reinterpret_cast<const Cplx16s*>(src), static_cast<Cplx16s*>(dst), samples);
  }
}

void IQCircularBuffer::Read(void* dst, int want, int& got, double* triggers, int maxTriggers, int& nTriggers,
                            int64_t& time, int outType, float scale) {
  got = 0;
  nTriggers = 0;
  if (want < 1) return;
  std::lock_guard lock(mutex_);
  const uint64_t fill = fill_.load(std::memory_order_relaxed);
  got = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(want), fill));

  if (got > 0) {
    const size_t outBytes = outType == kComplex16s ? sizeof(Cplx16s) : sizeof(Cplx32f);
    const int toEnd = static_cast<int>((capacityBytes_ - readByte_) / static_cast<uint64_t>(bytesPerSample_));
    const int first = std::min(got, toEnd);
    CopyOut(readByte_, first, dst, outType, scale);
    if (got > first) {
      CopyOut(0, got - first, static_cast<uint8_t*>(dst) + static_cast<size_t>(first) * outBytes, outType, scale);
    }
    readByte_ = (readByte_ + static_cast<uint64_t>(bytesPerSample_) * static_cast<uint64_t>(got)) % capacityBytes_;
  }

  // Triggers inside the delivered samples leave the list whether or not the
  // caller had room for them.
  const double end = samplesRead_ + got;
  while (triggerCount_ > 0) {
    const double position = triggers_[static_cast<size_t>(triggerHead_)];
    if (position >= end) break;
    if (nTriggers < maxTriggers) triggers[nTriggers++] = position - samplesRead_;
    triggerHead_ = (triggerHead_ + 1) % kMaxPendingTriggers;
    --triggerCount_;
  }
  const double begin = samplesRead_;
  samplesRead_ = end;
  // The samples after a gap run on the gap's time base: a gap at the first
  // sample read dates the read, and one inside it the samples after it.
  time = oldestTime_;
  oldestTime_ += static_cast<int64_t>(std::trunc(nanosPerSample_ * got));
  bool gapDelivered = false;
  while (gapCount_ > 0 && gaps_[static_cast<size_t>(gapHead_)].position < end) {
    const Gap& gap = gaps_[static_cast<size_t>(gapHead_)];
    if (gap.position <= begin) time = gap.time;
    oldestTime_ = gap.time + static_cast<int64_t>(std::trunc(nanosPerSample_ * (end - gap.position)));
    gapHead_ = (gapHead_ + 1) % kMaxPendingGaps;
    --gapCount_;
    gapDelivered = true;
  }
  if (gapDelivered) sampleLoss_.store(true, std::memory_order_release);

  fill_.store(fill - static_cast<uint64_t>(got), std::memory_order_release);
}

}  // namespace instrument
