// Device::Configure: the mode gate, the hand-over from the previous engine
// to the next that every configuration shares, the plan of each mode, the
// configurations of the modes the gate does not admit; and the read-back of
// the configured settings.

#include "yq/core/device/yq_device.h"
#include "instrument/base/system_time.h"

namespace yq {

SweepPlanDevice Device::PlanDevice() const { return {rf_, gpioPort_, &gpioSweep_}; }

YqStatus Device::Configure(YqMode mode) {
  // Sweep and I/Q streaming only; the running engine stays otherwise.
  if (mode != yqModeSweeping && mode != yqModeIQStreaming) return yqInvalidConfigurationErr;
  return ConfigureAs(mode);
}

YqStatus Device::ConfigureAs(YqMode mode) {
  const YqStatus prepared = PrepareForPlan();
  if (prepared != yqNoError) return prepared;
  return EnterMode(mode, BuildEngineFor(mode));
}

YqStatus Device::PrepareForPlan() {
  DestroyEngines();
  const YqStatus power = SetPowerState(yqPowerOn);
  if (power != yqNoError) return power;
  // The temperature the corrections are chosen for; a failed read leaves the
  // last one, and the plan's commands will report the transport.
  if (instrument::GetSystemTicks() - lastAuxTicks_.load(std::memory_order_relaxed) > kAuxStaleMs) UpdateAuxData();
  corrections_.SetCurrentTemp(statusReader_.Temperature());
  statusReader_.Reconfigure();
  triggerReader_.Reset();
  return UpdateDeviceTimebase();
}

YqStatus Device::BuildEngineFor(YqMode mode) {
  switch (mode) {
    case yqModeSweeping:
      return BuildSweepEngine(*this, PlanDevice(), sweep_, binOffsets_, sweepEngine_);
    case yqModeRealTime:
      return BuildRealTimeEngine(*this, PlanDevice(), realTime_, realTimeEngine_);
    case yqModeIQStreaming:
      return BuildIQEngine(*this, PlanDevice(), iq_, iqEngine_);
    case yqModeIQSweepList:
      return BuildIQSweepListEngine(*this, PlanDevice(), sweepList_, sweepListEngine_);
    case yqModeAudio:
      return BuildAudioEngine(*this, PlanDevice(), iq_, audio_, iqEngine_, audioEngine_);
    case yqModeIQFullBand:
      return BuildFullBandIQEngine(*this, fullBandLO_, fullBandEngine_);
    default:
      return yqInvalidConfigurationErr;
  }
}

YqStatus Device::EnterMode(YqMode mode, YqStatus planned) {
  mode_ = mode;
  // A failed plan, or one that left no engine for the mode (an audio plan
  // whose I/Q stream came with a warning), leaves the device idle.
  if (planned < yqNoError || !ServesMode(mode)) {
    DestroyEngines();
    return planned < yqNoError ? planned : yqInvalidConfigurationErr;
  }
  return yqNoError;
}

YqStatus Device::ConfigureRealTime() { return ConfigureAs(yqModeRealTime); }

YqStatus Device::ConfigureIQSweepList() { return ConfigureAs(yqModeIQSweepList); }

YqStatus Device::ConfigureAudio() { return ConfigureAs(yqModeAudio); }

YqStatus Device::ConfigureFullBandIQ() { return ConfigureAs(yqModeIQFullBand); }

YqStatus Device::ConfigureNarrowSweep() {
  const YqStatus prepared = PrepareForPlan();
  if (prepared != yqNoError) return prepared;
  return EnterMode(yqModeSweeping, BuildNarrowSweepEngine(*this, PlanDevice(), sweep_, binOffsets_, narrowEngine_));
}

YqStatus Device::GetIQCorrection(float& scale) const {
  if (!ServesMode(yqModeIQStreaming)) return yqInvalidConfigurationErr;
  scale = iqEngine_->GetIQScalar();
  return yqNoError;
}

YqStatus Device::GetIQParameters(double* sampleRate, double* bandwidth) const {
  if (mode_ != yqModeIQStreaming) return yqInvalidConfigurationErr;
  if (sampleRate != nullptr) *sampleRate = iq_.sampleRate;
  if (bandwidth != nullptr) *bandwidth = iq_.actualBandwidth;
  return yqNoError;
}

YqStatus Device::GetSweepSettings(SweepSettings& settings) const {
  if (mode_ != yqModeSweeping) return yqInvalidConfigurationErr;
  settings = sweep_;
  return yqNoError;
}

YqStatus Device::GetRealTimeSettings(RealTimeSettings& settings) const {
  if (mode_ != yqModeRealTime) return yqInvalidConfigurationErr;
  settings = realTime_;
  return yqNoError;
}

}  // namespace yq
