// Device: the engine slots. The teardown of every engine, the interrupt of
// the fetches under way, the check that the current mode has its engine, and
// the settings that reach a running engine.

#include "yq/core/device/yq_device.h"

namespace yq {

void Device::InterruptFetches() {
  const bool wide = InterruptEngines();
  const bool narrow = narrowEngine_ && narrowEngine_->Interrupt();
  sweepCut_ = wide || narrow;
}

void Device::DestroyEngines() {
  EmptySlots();
  narrowEngine_.reset();
  fullBandEngine_.reset();
  mode_ = yqModeIdle;
  binOffsets_.Clear();
}

bool Device::ServesMode(YqMode mode) const {
  if (mode_ != mode) return false;
  switch (mode) {
    case yqModeSweeping:
      return sweepEngine_ || narrowEngine_;
    case yqModeRealTime:
      return realTimeEngine_ != nullptr;
    case yqModeIQStreaming:
      return iqEngine_ != nullptr;
    case yqModeIQSweepList:
      return sweepListEngine_ != nullptr;
    case yqModeAudio:
      return audioEngine_ && iqEngine_;
    case yqModeIQFullBand:
      return fullBandEngine_ != nullptr;
    default:
      return false;
  }
}

void Device::AudioSettingsChanged() {
  if (audioEngine_) audioEngine_->FollowSettings(audio_);
}

}  // namespace yq
