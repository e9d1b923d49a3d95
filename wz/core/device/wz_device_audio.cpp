// The device's part of audio demodulation: the audio fetch and the settings
// hand-over.

#include "wz/core/device/wz_device.h"

namespace wz {

std::shared_ptr<AudioEngine> Device::CurrentAudioEngine() const {
  std::lock_guard lock(engineMutex_);
  return audioEngine_;
}

wzStatus Device::GetAudio(float* audio) {
  if (mode_.load() != kModeAudio) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<AudioEngine> engine = CurrentAudioEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  const auto got = static_cast<wzStatus>(engine->Get(audio));
  // Audio the host dropped leaves a gap before this block.
  const wzStatus engineStatus = got == wzNoError && engine->TakeLoss() ? wzDataBreak : got;
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), engineStatus);
  // An abort from another thread ended the acquisition meanwhile.
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

void Device::UpdateAudioSettings(const AudioConfig& config) {
  if (const std::shared_ptr<AudioEngine> engine = CurrentAudioEngine()) engine->UpdateSettings(config);
}

}  // namespace wz
