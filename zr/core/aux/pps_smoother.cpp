#include "zr/core/aux/pps_smoother.h"

#include <numeric>

#include "zr/core/aux/aux_data.h"

namespace zr {

uint32_t PpsSmoother::Smooth(uint32_t ppsCounter) {
  if (!lastEdge_) {
    lastEdge_ = ppsCounter;
    return ppsCounter;
  }
  // Modulo 2^32: the counter wraps every 17.2 s.
  const uint32_t interval = ppsCounter - *lastEdge_;
  lastEdge_ = ppsCounter;
  accumulatedError_ += int64_t{interval} - kTicksPerSecond;
  if (accumulatedError_ > kMaxAccumulatedError || accumulatedError_ < -kMaxAccumulatedError) {
    Reset();
    return ppsCounter;
  }
  history_[oldest_] = accumulatedError_;
  oldest_ = (oldest_ + 1) % kHistoryLength;
  // Entries not yet filled count as 0; the division truncates toward zero.
  const int64_t mean = std::accumulate(history_.begin(), history_.end(), int64_t{0}) / kHistoryLength;
  return static_cast<uint32_t>(int64_t{ppsCounter} - accumulatedError_ + mean);
}

void PpsSmoother::Reset() {
  history_.fill(0);
  oldest_ = 0;
  lastEdge_.reset();
  accumulatedError_ = 0;
}

}  // namespace zr
