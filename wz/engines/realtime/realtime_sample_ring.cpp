#include "wz/engines/realtime/realtime_sample_ring.h"

#include <algorithm>
#include <new>

#include "dsp/convert.h"
#include "dsp/copy.h"
#include "platform/assert/always_assert.h"

namespace wz {
namespace {

// The tail the ring was laid out with: four 18,688-sample blocks, more when
// the FFT is longer.
constexpr int kMinimumTail = 74752;

}  // namespace

RealTimeSampleRing::RealTimeSampleRing(int windowLength)
    : windowLength_(windowLength), tail_(std::max(kMinimumTail, windowLength)) {
  ALWAYS_ASSERT("wz_realtime_ring", windowLength > 0 && windowLength <= kTransferSamples);
  samples_.resize(kSamples + tail_);
  if (samples_.capacity == 0) throw std::bad_alloc();
  DSP::Zero_32f(samples_.mem, kSamples + tail_);
}

bool RealTimeSampleRing::Store(const int16_t* samples) {
  if (available_.load(std::memory_order_acquire) > kSamples - kTransferSamples) return false;
  float* out = samples_.mem + write_;
  DSP::Convert_16s32f_Sfs(samples, out, kTransferSamples, 15);
  // The tail repeats the ring's start; it lies within the first transfer.
  if (write_ == 0) DSP::Copy_32f(out, samples_.mem + kSamples, tail_);
  write_ += kTransferSamples;
  if (write_ == kSamples) write_ = 0;
  available_.fetch_add(kTransferSamples, std::memory_order_acq_rel);
  return true;
}

bool RealTimeSampleRing::CanAdvance(int hop) const { return Available() >= std::max(windowLength_, hop); }

void RealTimeSampleRing::Consume(int hop) {
  read_ = (read_ + hop) % kSamples;
  available_.fetch_sub(hop, std::memory_order_acq_rel);
}

}  // namespace wz
