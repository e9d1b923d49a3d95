// The device's part of a real-time acquisition: the frame fetch and the
// shortest signal a frame is sure to show.

#include "wz/core/device/wz_device.h"

namespace wz {

std::shared_ptr<RealTimeEngine> Device::CurrentRealTimeEngine() const {
  std::lock_guard lock(engineMutex_);
  return realTimeEngine_;
}

wzStatus Device::GetRealTimeFrame(float* min, float* max, float* density, float* persistence) {
  if (mode_.load() != kModeRealTime) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<RealTimeEngine> engine = CurrentRealTimeEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  // A frame later than the engine's wait only means that this host computes
  // slower than the stream arrives: while the unit still streams without a
  // failed transfer the wait goes on, so the caller gets the frame late
  // (with the loss counted) rather than a time-out.
  wzStatus got;
  do {
    got = static_cast<wzStatus>(engine->GetSweepFrame(min, max, density, persistence));
  } while (got == wzUSBTimeoutErr && transport_->TransferStatus() == 0 && !transport_->IsIdle() &&
           mode_.load() == kModeRealTime);
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), got);
  // An abort from another thread ended the acquisition meanwhile.
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

wzStatus Device::GetRealTimePoi(double& seconds) const {
  if (mode_.load() != kModeRealTime) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<RealTimeEngine> engine = CurrentRealTimeEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  seconds = engine->PoiTime();
  return wzNoError;
}

}  // namespace wz
