// ZrDevice: the engines Configure builds, their teardown, and the thin
// methods through which the exports reach the current engine. Each answers
// -8 when its mode or engine is not there.
//
// Configure admits only sweep and I/Q streaming, so the real-time, audio,
// segmented-capture, sweep-list, narrow-sweep and custom-data engines are
// never built in this library: their methods always answer -8.

#include "zr/core/zr_device.h"

ZrStatus ZrDevice::BuildSweepEngine(SweepPlanKind) {
  // No sweep engine can be built in this library yet.
  return zrAllocationErr;
}

ZrStatus ZrDevice::BuildIQEngine() {
  // No I/Q engine can be built in this library yet.
  return zrAllocationErr;
}

void ZrDevice::DestroyEngines() {}

bool ZrDevice::HasOutstandingSweeps() const { return false; }

ZrStatus ZrDevice::GetSweepSettings(ZrSweepSettings& settings) const {
  if (mode_ != zrModeSweeping) return zrInvalidConfigurationErr;
  settings = sweep_;
  return zrNoError;
}

ZrStatus ZrDevice::GetRealTimeSettings(ZrRealTimeSettings& settings) const {
  if (mode_ != zrModeRealTime) return zrInvalidConfigurationErr;
  settings = realTime_;
  return zrNoError;
}

ZrStatus ZrDevice::GetIQParameters(double&, double&, double&) const { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::GetIQCorrection(float&) const { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::StartSweep(int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::FinishSweep(int, float*, float*, int64_t*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::QueueGPIO(int, uint8_t) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::GetIQ(ZrIQPacket*) { return zrInvalidConfigurationErr; }

ZrStatus ZrDevice::GetRealTimeFrame(ZrRealTimeFrame*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::GetAudio(float*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::IQSweepListGetCorrections(float*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::IQSweepListGetSweep(void*, int64_t*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::IQSweepListBeginSweep(int, void*, int64_t*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::IQSweepListFinishSweep(int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQGetMaxCaptures(int*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQStartCapture(int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQWaitForCapture(int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQWaitForCaptureAsync(int, ZrBool&) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQFinishCapture(int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQGetTimeoutStatus(int, int, ZrBool*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQGetSegmentTime(int, int, int64_t*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::SegIQReadSamples(int, int, void*, int, int) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::CustomBeginDataXfer(int, uint8_t*) { return zrInvalidConfigurationErr; }
ZrStatus ZrDevice::CustomFinishDataXfer() { return zrInvalidConfigurationErr; }
