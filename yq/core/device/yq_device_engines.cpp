// Device: the engine slots. The configurations of the modes the gate does
// not admit, the teardown of every engine, and the thin methods through which
// the fetches reach the engine of the current mode (each
// yqInvalidConfigurationErr when the mode or its engine is not there).

#include "yq/core/device/yq_device.h"

namespace yq {

YqStatus Device::ConfigureRealTime() { return ConfigureAs(yqModeRealTime); }

YqStatus Device::ConfigureIQSweepList() { return ConfigureAs(yqModeIQSweepList); }

YqStatus Device::ConfigureAudio() { return ConfigureAs(yqModeAudio); }

YqStatus Device::ConfigureFullBandIQ() { return ConfigureAs(yqModeIQFullBand); }

YqStatus Device::ConfigureNarrowSweep() {
  const YqStatus prepared = PrepareForPlan();
  if (prepared != yqNoError) return prepared;
  return EnterMode(yqModeSweeping, BuildNarrowSweepEngine(*this, PlanDevice(), sweep_, binOffsets_, narrowEngine_));
}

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

YqStatus Device::GetRealTimeFrame(RealTimeFrame& frame) {
  if (!ServesMode(yqModeRealTime)) return yqInvalidConfigurationErr;
  return realTimeEngine_->GetFrame(frame);
}

YqStatus Device::GetAudio(float* audio) {
  if (!ServesMode(yqModeAudio)) return yqInvalidConfigurationErr;
  return audioEngine_->GetAudio(audio);
}

YqStatus Device::GetIQFullBand(float* iq) {
  if (!ServesMode(yqModeIQFullBand)) return yqInvalidConfigurationErr;
  return fullBandEngine_->GetIQ(iq);
}

void Device::AudioSettingsChanged() {
  if (audioEngine_) audioEngine_->FollowSettings(audio_);
}

}  // namespace yq
