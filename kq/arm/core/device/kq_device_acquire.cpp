// The I/Q fetch: one packet from the running I/Q engine, the mode mapped to a
// status.

#include "kq/arm/core/device/kq_device.h"

namespace kqarm {

kqStatus Device::GetIQ(float* iq) {
  if (mode_ == kq::kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ != kq::kModeIQ) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  // The engine's packet getter takes the caller's array for both traces.
  return engine_->GetSweep(iq, iq);
}

}  // namespace kqarm
