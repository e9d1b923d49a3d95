// Device: the plan record its configurations hand to the engine factory,
// the engines' teardown, and the thin methods through which the exports
// reach the current engine. Each answers -8 when its mode or engine is not
// there.

#include "zr/core/model/sampling.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// What the segmented capture records: 250 MS/s, 160 MHz of it usable.
constexpr double kSegmentedBandwidth = 160e6;

}  // namespace

// The corrections, front end and GPIO word go in as addresses of this device's own members, so
// what a plan writes through them is device state at once, and the record must not be used after
// the device is gone.
SweepPlanDevice Device::PlanRecord() {
  SweepPlanDevice device;
  device.deviceType = info_.deviceType;
  device.preselector = preselector_;
  device.calLOOffset = calLOOffset_;
  device.gpioSweep = gpioSweep_;
  // By address because the whole word goes out with every GPIO change: output byte 0x05 and an SPI
  // count of 2 (stored as 1 in bits 10-11) make 0x405, and a plan working on a separate word would
  // leave this one stale for the next change.
  device.gpioWord = &gpioWord_;
  device.rfConfig = rfConfig_;
  device.corrections = &corrections_;
  device.frontEnd = &frontEnd_;
  return device;
}

// The destructor has to call this explicitly: EngineSlots is a base class, so its engines would
// otherwise outlive the transport, a member that is destroyed before the bases. Resetting an empty
// slot does nothing, so repeated calls are harmless.
void Device::DestroyEngines() {
  EmptySlots();
  segmentedEngine_.reset();
  fullBandStepped_.reset();
  customEngine_.reset();
}

// Tests the slots rather than mode_, because a custom-data engine exists while the mode is still
// idle. A new engine slot needs an entry here and in DestroyEngines.
bool Device::HasEngine() const {
  return sweepEngine_ || realTimeEngine_ || iqEngine_ || fullBandStepped_ || audioEngine_ || segmentedEngine_ ||
         customEngine_ || sweepListEngine_;
}

// Without a sweep engine the test stops at the null pointer and gives false, so Busy() can ask in
// every mode.
bool Device::HasOutstandingSweeps() const { return sweepEngine_ && sweepEngine_->HasActiveSweeps(); }

// With no audio engine nothing is passed on; the changed record then waits for ConfigureAudio,
// which builds its engine from it.
void Device::AudioSettingsChanged() {
  if (audioEngine_) audioEngine_->FollowSettings(audio_);
}

// ------------------------------------------------------------------ sweeps

ZrStatus Device::StartSweep(int position) {
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->StartSweep(position);
}

ZrStatus Device::FinishSweep(int position, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->FinishSweep(position, sweepMin, sweepMax, timestamp);
}

ZrStatus Device::QueueGPIO(int position, uint8_t data) {
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->QueueGPIO(position, data);
}

ZrStatus Device::GetSweepSettings(ZrSweepSettings& settings) const {
  // The mode is the gate because a failed plan leaves the device idle: a record without plan
  // results is answered with -8, and the caller's copy stays as it was.
  if (mode_ != zrModeSweeping) return zrInvalidConfigurationErr;
  settings = sweep_;
  return zrNoError;
}

// --------------------------------------------------------- real time, I/Q

ZrStatus Device::GetRealTimeSettings(ZrRealTimeSettings& settings) const {
  if (mode_ != zrModeRealTime) return zrInvalidConfigurationErr;
  settings = realTime_;
  return zrNoError;
}

ZrStatus Device::GetRealTimeFrame(RealTimeFrame* frame) {
  if (mode_ != zrModeRealTime || !realTimeEngine_) return zrInvalidConfigurationErr;
  return realTimeEngine_->GetFrame(frame);
}

ZrStatus Device::GetIQParameters(double& center, double& sampleRate, double& bandwidth) const {
  // Segmented capture has a fixed rate and bandwidth, so just the center comes from its settings
  // record.
  if (mode_ == zrModeSegmentedIQ && segmentedEngine_) {
    center = segIQ_.center;
    sampleRate = kClockRate;
    bandwidth = kSegmentedBandwidth;
    return zrNoError;
  }
  // Both tests count: the pointer guards the dereference, and the mode turns away audio, which
  // reads from an I/Q engine of its own.
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  // Read from the engine, not from the device's record, so the answer describes the stream that is
  // running.
  const IQSettings& settings = iqEngine_->Settings();
  center = settings.center;
  sampleRate = settings.sampleRate;
  bandwidth = settings.bandwidth;
  return zrNoError;
}

ZrStatus Device::GetIQCorrection(float& scale) const {
  if (mode_ == zrModeSegmentedIQ && segmentedEngine_) {
    scale = segmentedEngine_->LevelScalar();
    return zrNoError;
  }
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  scale = iqEngine_->GetIQScalar();
  return zrNoError;
}

// Unlike the two queries above, segmented capture has no branch here and gets -8.
ZrStatus Device::GetIQDataType(ZrDataType& type) const {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  type = iqEngine_->Settings().dataType;
  return zrNoError;
}

ZrStatus Device::GetIQ(IQPacket* packet) {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  return iqEngine_->GetIQ(packet);
}

ZrStatus Device::GetAudio(float* audio) {
  if (mode_ != zrModeAudio || !audioEngine_) return zrInvalidConfigurationErr;
  return audioEngine_->GetAudio(audio);
}

// ------------------------------------------------------- segmented capture

ZrStatus Device::SegIQGetMaxCaptures(int* maxCaptures) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  *maxCaptures = segmentedEngine_->AvailableCaptures();
  return zrNoError;
}

ZrStatus Device::SegIQStartCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->StartCapture(capture);
}

ZrStatus Device::SegIQWaitForCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->WaitForCapture(capture);
}

ZrStatus Device::SegIQWaitForCaptureAsync(int capture, ZrBool& completed) {
  // On -8 `completed` is not written, so the status has to be looked at first.
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->WaitForCaptureAsync(capture, completed);
}

ZrStatus Device::SegIQFinishCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->FinishCapture(capture);
}

ZrStatus Device::SegIQGetTimeoutStatus(int capture, int segment, ZrBool* timedOut) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->GetTimeoutStatus(capture, segment, timedOut);
}

ZrStatus Device::SegIQGetSegmentTime(int capture, int segment, int64_t* timestamp) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->GetSegmentTime(capture, segment, timestamp);
}

ZrStatus Device::SegIQReadSamples(int capture, int segment, void* iq, int offset, int length) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->ReadSamples(capture, segment, iq, offset, length);
}

// ------------------------------------------------------------- custom data

ZrStatus Device::CustomBeginDataXfer(int count, uint8_t* buffer) {
  if (!customEngine_) return zrInvalidConfigurationErr;
  return customEngine_->BeginDataXfer(count, buffer);
}

ZrStatus Device::CustomFinishDataXfer() {
  // Finishing a transfer leaves the engine in its slot, so Busy() stays true until DestroyEngines
  // empties it.
  if (!customEngine_) return zrInvalidConfigurationErr;
  return customEngine_->FinishDataXfer();
}

}  // namespace zr
