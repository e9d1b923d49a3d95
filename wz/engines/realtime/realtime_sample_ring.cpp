#include "wz/engines/realtime/realtime_sample_ring.h"

#include <algorithm>

#include "dsp/convert.h"
#include "platform/assert/always_assert.h"

namespace wz {
namespace {

// The mirror the ring was laid out with: four 18,688-sample blocks, more
// when the FFT is longer.
constexpr int kWzRingMinimumMirror = 74752;

int WzRingCheckedWindow(int windowLength) {
  ALWAYS_ASSERT("wz_realtime_ring", windowLength > 0 && windowLength <= RealTimeSampleRing::kTransferSamples);
  return windowLength;
}

}  // namespace

RealTimeSampleRing::RealTimeSampleRing(int windowLength)
    : windowLength_(WzRingCheckedWindow(windowLength)),
      ring_(kTransfers, kTransferSamples, std::max(kWzRingMinimumMirror, windowLength)) {}

bool RealTimeSampleRing::Store(const int16_t* samples) {
  if (!ring_.HasRoom()) return false;
  DSP::Convert_16s32f_Sfs(samples, ring_.WriteBlock(), kTransferSamples, 15);
  ring_.Written();
  return true;
}

bool RealTimeSampleRing::CanAdvance(int hop) const { return Available() >= std::max(windowLength_, hop); }

}  // namespace wz
