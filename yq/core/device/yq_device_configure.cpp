// YqDevice::Configure: the mode gate and the hand-over from the previous
// engine to the next; and the fetches that go to the engine.

#include "yq/core/device/yq_device.h"
#include "instrument/base/system_time.h"

YqPlanDevice YqDevice::PlanDevice() const { return {rf_, gpioPort_, &gpioSweep_}; }

YqStatus YqDevice::Configure(YqMode mode) {
  // Sweep and I/Q streaming only; the running engine stays otherwise.
  if (mode != yqModeSweeping && mode != yqModeIQStreaming) return yqInvalidConfigurationErr;

  DestroyEngines();
  const YqStatus power = SetPowerState(yqPowerOn);
  if (power != yqNoError) return power;
  // The temperature the corrections are chosen for; a failed read leaves the
  // last one, and the plan's commands will report the transport.
  if (GetSystemTicks() - lastAuxTicks_.load(std::memory_order_relaxed) > kAuxStaleMs) UpdateAuxData();
  corrections_.SetCurrentTemp(statusReader_.Temperature());
  statusReader_.Reconfigure();
  triggerReader_.Reset();
  const YqStatus timebase = UpdateDeviceTimebase();
  if (timebase != yqNoError) return timebase;

  const YqStatus built = mode == yqModeIQStreaming
                             ? BuildIQStreamingEngine(*this, PlanDevice(), iq_, iqEngine_)
                             : BuildSweepEngine(*this, PlanDevice(), sweep_, binOffsets_, sweepEngine_);
  if (built < yqNoError) {
    DestroyEngines();
    return built;
  }
  mode_ = mode;
  return yqNoError;
}

YqStatus YqDevice::GetSweep(float* sweepMin, float* sweepMax, int64_t* timestamp) {
  if (mode_ != yqModeSweeping || !sweepEngine_) return yqInvalidConfigurationErr;
  YqStatus status = sweepEngine_->StartSweep();
  if (status == yqNoError) status = sweepEngine_->FinishSweep(sweepMin, sweepMax, timestamp);
  // A failed sweep wrote no trace: the caller's arrays stay as they were.
  if (status >= yqNoError) {
    binOffsets_.ApplyTo(sweepMin);
    binOffsets_.ApplyTo(sweepMax);
  }
  return status;
}

YqStatus YqDevice::GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp,
                         YqBool purge, int* sampleLoss, int* samplesRemaining) {
  if (mode_ != yqModeIQStreaming || !iqEngine_) return yqInvalidConfigurationErr;
  return iqEngine_->GetIQ(data, count, triggers, triggerCount, timestamp, purge, sampleLoss, samplesRemaining);
}

YqStatus YqDevice::GetIQCorrection(float& scale) const {
  if (mode_ != yqModeIQStreaming || !iqEngine_) return yqInvalidConfigurationErr;
  scale = iqEngine_->GetIQScalar();
  return yqNoError;
}

YqStatus YqDevice::GetIQParameters(double* sampleRate, double* bandwidth) const {
  if (mode_ != yqModeIQStreaming) return yqInvalidConfigurationErr;
  if (sampleRate != nullptr) *sampleRate = iq_.sampleRate;
  if (bandwidth != nullptr) *bandwidth = iq_.actualBandwidth;
  return yqNoError;
}

YqStatus YqDevice::GetSweepSettings(YqSweepSettings& settings) const {
  if (mode_ != yqModeSweeping) return yqInvalidConfigurationErr;
  settings = sweep_;
  return yqNoError;
}

YqStatus YqDevice::GetRealTimeSettings(YqRealTimeSettings& settings) const {
  if (mode_ != yqModeRealTime) return yqInvalidConfigurationErr;
  settings = realTime_;
  return yqNoError;
}
