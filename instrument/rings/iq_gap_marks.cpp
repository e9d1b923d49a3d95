/*
 * Keeps trigger positions, gap positions and sample times beside a ring of I/Q samples, and
 * converts the samples as they are read. Positions count from the first sample stored since the
 * ring was last emptied, so a read need not shift the entries that remain. For each block
 * KeepsContent runs first and may record a gap, then Appended dates it; Consumed later turns
 * positions and times into the reader's terms. The lists and counters rely on the ring's lock,
 * while the two flags are atomic because they are also touched without it.
 */
#include "instrument/rings/iq_gap_marks.h"

#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/types.h"

namespace instrument {

int IQGapMarks::Resize(int type) {
  if (type == kComplex32f) bytesPerSample_ = sizeof(Cplx32f);
  if (type == kComplex16s) bytesPerSample_ = sizeof(Cplx16s);
  type_ = type;
  // The ring empties the marks right after this call, but Empty leaves the loss flag alone, so it
  // is cleared here.
  sampleLoss_.store(false, std::memory_order_release);
  return bytesPerSample_;
}

// Positions restart at 0 with both counters. oldestTime_ may go stale, because the next Appended
// either sets it or dates a gap at position 0 that replaces it on reading.
void IQGapMarks::Empty() {
  triggerHead_ = 0;
  triggerCount_ = 0;
  samplesRead_ = 0.0;
  samplesAppended_ = 0.0;
  gapHead_ = 0;
  gapCount_ = 0;
  dropPending_.store(false, std::memory_order_release);
}

void IQGapMarks::PushTrigger(double absolutePosition) {
  if (triggerCount_ == kMaxPendingTriggers) return;
  // The slot wraps: head 8190 with 5 pending writes slot 3.
  triggers_[static_cast<size_t>((triggerHead_ + triggerCount_) % kMaxPendingTriggers)] = absolutePosition;
  ++triggerCount_;
}

bool IQGapMarks::PushGap(double absolutePosition, int64_t time) {
  if (gapCount_ == kMaxPendingGaps) return false;
  gaps_[static_cast<size_t>((gapHead_ + gapCount_) % kMaxPendingGaps)] = {absolutePosition, time};
  ++gapCount_;
  return true;
}

bool IQGapMarks::KeepsContent(bool fits, const Block& block) {
  const bool dropped = dropPending_.exchange(false, std::memory_order_acq_rel);
  // The gap is pushed only for a block that fits; otherwise Discard puts one at position 0 after
  // the emptying, which covers the drop mark taken above too.
  return fits && !(dropped && !PushGap(samplesAppended_, block.firstSampleTime));
}

void IQGapMarks::Appended(uint64_t fill, uint64_t stored, const Block& block) {
  for (int k = 0; k < block.nTriggers; ++k) PushTrigger(samplesAppended_ + block.triggers[k]);
  // The block re-anchors the samples stored since the last gap: all of them
  // when no gap is unread, else those after the newest gap.
  if (gapCount_ == 0) {
    oldestTime_ = block.firstSampleTime -
                  static_cast<int64_t>(std::trunc(nanosPerSample_ * static_cast<double>(fill)));
  } else {
    Gap& newest = gaps_[static_cast<size_t>((gapHead_ + gapCount_ - 1) % kMaxPendingGaps)];
    // A gap pushed for this very block sits at samplesAppended_, so it gets firstSampleTime
    // unchanged; the counter must therefore move only afterwards.
    newest.time = block.firstSampleTime -
                  static_cast<int64_t>(std::trunc(nanosPerSample_ * (samplesAppended_ - newest.position)));
  }
  samplesAppended_ += static_cast<double>(stored);
}

void IQGapMarks::CopyOut(const uint8_t* src, int samples, void* dst, int done, const Request& request) const {
  const int outType = request.outType;
  const size_t outBytes = outType == kComplex16s ? sizeof(Cplx16s) : sizeof(Cplx32f);
  // When a read wraps, done counts the samples already written, so the second part lands behind
  // the first.
  void* out = static_cast<uint8_t*>(dst) + static_cast<size_t>(done) * outBytes;
  const float scale = request.scale;
  if (type_ == kComplex32f && outType == kComplex32f) {
    if (scale == 1.0f) {
      DSP::Copy_32fc(reinterpret_cast<const Cplx32f*>(src), static_cast<Cplx32f*>(out), samples);
    } else {
      DSP::MulC_32f(reinterpret_cast<const float*>(src), scale, static_cast<float*>(out), 2 * samples);
    }
  } else if (type_ == kComplex16s && outType == kComplex32f) {
    DSP::Convert_16sc32fc(reinterpret_cast<const Cplx16s*>(src), static_cast<Cplx32f*>(out), samples);
    if (scale != 1.0f) DSP::MulC_32f_I(scale, static_cast<float*>(out), 2 * samples);
  } else if (type_ == kComplex32f && outType == kComplex16s) {
    // Output in 16 bits ignores scale.
    DSP::Convert_32fc16sc(reinterpret_cast<const Cplx32f*>(src), static_cast<Cplx16s*>(out), samples);
  } else if (type_ == kComplex16s && outType == kComplex16s) {
    DSP::Copy_16sc(reinterpret_cast<const Cplx16s*>(src), static_cast<Cplx16s*>(out), samples);
  }
}

void IQGapMarks::Consumed(int got, Request& request) {
  // Triggers inside the delivered samples leave the list whether or not the
  // caller had room for them.
  const double end = samplesRead_ + got;
  while (triggerCount_ > 0) {
    const double position = triggers_[static_cast<size_t>(triggerHead_)];
    if (position >= end) break;
    if (request.nTriggers < request.maxTriggers) request.triggers[request.nTriggers++] = position - samplesRead_;
    triggerHead_ = (triggerHead_ + 1) % kMaxPendingTriggers;
    --triggerCount_;
  }
  const double begin = samplesRead_;
  samplesRead_ = end;
  // The samples after a gap run on the gap's time base: a gap at the first
  // sample read dates the read, and one inside it the samples after it.
  request.time = oldestTime_;
  oldestTime_ += static_cast<int64_t>(std::trunc(nanosPerSample_ * got));
  bool gapDelivered = false;
  // Reading 100 samples from position 1000 with a gap at 1040 and 10 ns a sample leaves
  // oldestTime_ at gap.time + 600. A gap at 1100 waits for the next read, which it then dates.
  while (gapCount_ > 0 && gaps_[static_cast<size_t>(gapHead_)].position < end) {
    const Gap& gap = gaps_[static_cast<size_t>(gapHead_)];
    if (gap.position <= begin) request.time = gap.time;
    oldestTime_ = gap.time + static_cast<int64_t>(std::trunc(nanosPerSample_ * (end - gap.position)));
    gapHead_ = (gapHead_ + 1) % kMaxPendingGaps;
    --gapCount_;
    gapDelivered = true;
  }
  if (gapDelivered) sampleLoss_.store(true, std::memory_order_release);
}

}  // namespace instrument
