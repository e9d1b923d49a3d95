#include "instrument/rings/iq_start_time.h"

#include <cmath>
#include <cstring>

#include "platform/assert/always_assert.h"

namespace instrument {

void IQStartTime::CheckBlock(int count, int capacity) {
  ALWAYS_ASSERT("kq_iq_circular_buffer", count <= capacity);
  ALWAYS_ASSERT("kq_iq_circular_buffer", count >= 0);
}

void IQStartTime::Appended(uint64_t fill, uint64_t, const Block& block) {
  if (fill != 0) return;
  startSeconds_ = block.seconds;
  startMillis_ = block.millis;
  startFractionMs_ = 0.0;
}

void IQStartTime::CopyOut(const Cplx32f* src, int samples, void* dst, int done, const Request&) {
  std::memcpy(static_cast<Cplx32f*>(dst) + done, src, sizeof(Cplx32f) * static_cast<size_t>(samples));
}

void IQStartTime::Consumed(int got, const Request& request) {
  if (got == 0) return;
  // The part of a millisecond left over is kept for the next read, so that
  // reads shorter than a millisecond move the start time on together.
  const double elapsedMs =
      static_cast<double>(request.decimation) * got * samplePeriod_ * 1000.0 + startFractionMs_;
  const double wholeMs = std::floor(elapsedMs);
  startFractionMs_ = elapsedMs - wholeMs;
  startMillis_ += static_cast<int32_t>(wholeMs);
  startSeconds_ += startMillis_ / 1000;
  startMillis_ %= 1000;
}

}  // namespace instrument
