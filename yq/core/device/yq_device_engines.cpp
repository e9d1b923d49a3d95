// YqDevice: the engine slots. The configurations of the modes the gate does
// not admit, the teardown of every engine, and the thin methods through which
// the fetches reach the engine of the current mode (each
// yqInvalidConfigurationErr when the mode or its engine is not there).

#include "yq/core/device/yq_device.h"

namespace yq {

YqStatus YqDevice::ConfigureModeRealTime() { return ConfigureAs(yqModeRealTime); }

YqStatus YqDevice::ConfigureModeIQSweepList() { return ConfigureAs(yqModeIQSweepList); }

YqStatus YqDevice::ConfigureModeAudio() { return ConfigureAs(yqModeAudio); }

YqStatus YqDevice::ConfigureModeIQFullBand() { return ConfigureAs(yqModeIQFullBand); }

YqStatus YqDevice::ConfigureModeSweepNarrow() {
  const YqStatus prepared = PrepareForPlan();
  if (prepared != yqNoError) return prepared;
  return EnterMode(yqModeSweeping, BuildSweepNarrowEngine(*this, PlanDevice(), sweep_, binOffsets_, narrowEngine_));
}

void YqDevice::InterruptFetches() {
  const bool wide = InterruptEngines();
  const bool narrow = narrowEngine_ && narrowEngine_->Interrupt();
  sweepCut_ = wide || narrow;
}

void YqDevice::DestroyEngines() {
  EmptySlots();
  narrowEngine_.reset();
  fullBandEngine_.reset();
  mode_ = yqModeIdle;
  binOffsets_.Clear();
}

bool YqDevice::ServesMode(YqMode mode) const {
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

YqStatus YqDevice::GetRealTimeFrame(YqRealTimeFrame& frame) {
  if (!ServesMode(yqModeRealTime)) return yqInvalidConfigurationErr;
  return realTimeEngine_->GetFrame(frame);
}

YqStatus YqDevice::GetAudio(float* audio) {
  if (!ServesMode(yqModeAudio)) return yqInvalidConfigurationErr;
  return audioEngine_->GetAudio(audio);
}

YqStatus YqDevice::GetIQFullBand(float* iq) {
  if (!ServesMode(yqModeIQFullBand)) return yqInvalidConfigurationErr;
  return fullBandEngine_->GetIQ(iq);
}

void YqDevice::AudioSettingsChanged() {
  if (audioEngine_) audioEngine_->FollowSettings(audio_);
}

}  // namespace yq
