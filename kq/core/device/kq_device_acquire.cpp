// The fetches of the streaming and real-time modes: each waits on the running
// engine and maps the mode to a status.

#include "kq/core/device/kq_device.h"
#include "platform/assert/always_assert.h"
#include "platform_on_dsp/ipp/ipp_copy.h"

namespace kq {

kqStatus Device::IQGate() const {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ != kModeIQ) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return kqNoError;
}

kqStatus Device::GetIQ(kqIQPacket* packet) {
  const kqStatus gate = IQGate();
  if (gate != kqNoError) return gate;
  return FetchIQPacket(*engine_, packet);
}

kqStatus Device::GetIQ(float* iq, int count, int purge) {
  kqIQPacket packet{};
  packet.iqData = iq;
  packet.iqCount = count;
  packet.purge = purge;
  return GetIQ(&packet);
}

kqStatus Device::GetIQ(float* iq) {
  return GetIQ(iq, kIQPacketSamples >> settings_.iqDecimationLog2, 0);
}

kqStatus Device::GetIQ(double* iq) {
  const kqStatus gate = IQGate();
  if (gate != kqNoError) return gate;
  // The I/Q set-up sized the widening buffer for this decimation.
  const int samples = kIQPacketSamples >> settings_.iqDecimationLog2;
  const kqStatus status = GetIQ(iqWidening_.get(), samples, 0);
  ippsConvert_32f64f(iqWidening_.get(), iq, 2 * samples);
  return status;
}

kqStatus Device::GetRealTimeFrame(float* sweep, float* frame) {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ != kModeRealTime) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return engine_->GetSweep(sweep, frame);
}

kqStatus Device::GetAudio(float* audio) {
  if (mode_ != kModeAudio) return kqDeviceNotConfiguredErr;
  if (!engine_) return kqUnknownErr;
  return engine_->GetSweep(audio, audio);
}

kqStatus Device::Notify(int flag) {
  if (mode_ != kModeTgSweep) return kqDeviceNotConfiguredErr;
  // The mode is set only once its engine exists.
  ALWAYS_ASSERT("kq_device", engine_ != nullptr);
  return engine_->Notify(flag);
}

}  // namespace kq
