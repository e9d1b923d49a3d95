// Device: the fetches, each passed to the engine of the current mode
// (yqInvalidConfigurationErr when the mode or its engine is not there).

#include "yq/core/device/yq_device.h"

namespace yq {

YqStatus Device::GetSweep(float* sweepMin, float* sweepMax, int64_t* timestamp) {
  if (!ServesMode(yqModeSweeping)) return yqInvalidConfigurationErr;
  YqStatus status = yqNoError;
  if (sweepEngine_) {
    status = sweepEngine_->StartSweep(sweepMin, sweepMax);
    if (status == yqNoError) status = sweepEngine_->FinishSweep(timestamp);
  } else {
    status = narrowEngine_->GetSweep(sweepMin, sweepMax, timestamp);
  }
  // A failed sweep's traces are not data: they get no corrections.
  if (status >= yqNoError) {
    binOffsets_.ApplyTo(sweepMin);
    binOffsets_.ApplyTo(sweepMax);
  }
  return status;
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

YqStatus Device::GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp,
                       YqBool purge, int* sampleLoss, int* samplesRemaining) {
  if (!ServesMode(yqModeIQStreaming)) return yqInvalidConfigurationErr;
  return iqEngine_->GetIQ(data, count, triggers, triggerCount, timestamp, purge, sampleLoss, samplesRemaining);
}

}  // namespace yq
