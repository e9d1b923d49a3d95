// ZrDevice: the engines Configure builds, their teardown, and the thin
// methods through which the exports reach the current engine. Each answers
// -8 when its mode or engine is not there.
//
// Configure admits only sweep and I/Q streaming, so the real-time, audio,
// segmented-capture, sweep-list, narrow-sweep and custom-data engines are
// never built in this library: their methods always answer -8.

#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"
#include "zr/engines/iq/iq_interface.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/sweep/sweep_controller.h"
#include "zr/engines/sweep/sweep_fast.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "zr/engines/sweep/sweep_plan_normal.h"

namespace {

// Sweep queue positions a client can fill.
constexpr int kSweepPositions = 16;

}  // namespace

SweepPlanDevice ZrDevice::PlanRecord() {
  SweepPlanDevice device;
  device.deviceType = info_.deviceType;
  device.preselector = preselector_;
  device.calLOOffset = calLOOffset_;
  device.gpioSweep = gpioSweep_;
  device.gpioWord = &gpioWord_;
  device.rfConfig = rfConfig_;
  device.corrections = &corrections_;
  device.frontEnd = &frontEnd_;
  return device;
}

ZrStatus ZrDevice::BuildSweepEngine(SweepPlanKind kind) {
  SweepPlanDevice device = PlanRecord();
  if (kind == SweepPlanKind::kFast) {
    return ConfigureSweepFast(device, sweep_, *this, *transport_, sweepFast_);
  }
  return ConfigureSweepNormal(device, sweep_, *this, *transport_, sweepController_);
}

ZrStatus ZrDevice::BuildIQEngine() {
  const SweepPlanDevice device = PlanRecord();
  if (IsNetworked()) return ConfigureIQStreamingNet(device, gpioSwitching_, *this, iq_, iqEngine_);
  return ConfigureIQStreamingUSB(device, gpioSwitching_, *this, iq_, iqEngine_);
}

void ZrDevice::DestroyEngines() {
  // Queued sweeps are completed and their traces discarded, so that no
  // transfer is in flight when an engine goes.
  for (int position = 0; position < kSweepPositions; ++position) {
    if (sweepFast_) sweepFast_->FinishSweep(position, nullptr, nullptr, nullptr);
    if (sweepController_) sweepController_->FinishSweep(position, nullptr, nullptr, nullptr);
  }
  // Each destructor stops and joins the engine's threads.
  sweepController_.reset();
  sweepFast_.reset();
  iqEngine_.reset();
  fullBandStepped_.reset();
}

bool ZrDevice::HasOutstandingSweeps() const {
  if (sweepController_) return sweepController_->HasActiveSweeps();
  if (sweepFast_) return sweepFast_->HasActiveSweeps();
  return false;
}

ZrStatus ZrDevice::StartSweep(int position) {
  if (sweepFast_) return sweepFast_->StartSweep(position);
  if (sweepController_) return sweepController_->StartSweep(position);
  return zrInvalidConfigurationErr;
}

ZrStatus ZrDevice::FinishSweep(int position, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  if (sweepFast_) return sweepFast_->FinishSweep(position, sweepMin, sweepMax, timestamp);
  if (sweepController_) return sweepController_->FinishSweep(position, sweepMin, sweepMax, timestamp);
  return zrInvalidConfigurationErr;
}

ZrStatus ZrDevice::QueueGPIO(int position, uint8_t data) {
  if (!sweepFast_) return zrInvalidConfigurationErr;
  return sweepFast_->QueueGPIO(position, data);
}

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

ZrStatus ZrDevice::GetIQParameters(double& center, double& sampleRate, double& bandwidth) const {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  const ZrIQSettings& settings = iqEngine_->Settings();
  center = settings.center;
  sampleRate = settings.sampleRate;
  bandwidth = settings.bandwidth;
  return zrNoError;
}

ZrStatus ZrDevice::GetIQCorrection(float& scale) const {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  scale = iqEngine_->GetIQScalar();
  return zrNoError;
}

ZrStatus ZrDevice::GetIQDataType(ZrDataType& type) const {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  type = iqEngine_->Settings().dataType;
  return zrNoError;
}

ZrStatus ZrDevice::GetIQ(ZrIQPacket* packet) {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  return iqEngine_->GetIQ(packet);
}

// No export builds the engines below.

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
