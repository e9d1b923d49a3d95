// ZrDevice: the plan record its configurations hand to the engine factory,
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

// The GPIO word, the corrections and the front end go out by address, so a plan or engine that
// holds the record works on this device's live state, not on a snapshot. The record must not
// outlive the device.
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

// Leaves mode_ alone. PrepareForPlan sets it to idle straight after this call, and ConfigureAudio
// calls it on a failed or warned plan before EnterMode has run.
void ZrDevice::DestroyEngines() {
  EmptySlots();
  segmentedEngine_.reset();
  fullBandStepped_.reset();
  customEngine_.reset();
}

// Looks at the engine slots because mode_ cannot tell: ConfigureCustomData builds its engine
// without EnterMode, so the mode stays idle while that engine exists.
bool ZrDevice::HasEngine() const {
  return sweepEngine_ || realTimeEngine_ || iqEngine_ || fullBandStepped_ || audioEngine_ || segmentedEngine_ ||
         customEngine_ || sweepListEngine_;
}

// Without a sweep engine the answer is false and the pointer is not followed. PrepareForPlan asks
// this before it powers the unit on.
bool ZrDevice::HasOutstandingSweeps() const { return sweepEngine_ && sweepEngine_->HasActiveSweeps(); }

// Hands the new settings to a running audio engine without a rebuild. With no engine nothing is
// lost, since ConfigureAudio passes audio_ to the next plan.
void ZrDevice::AudioSettingsChanged() {
  if (audioEngine_) audioEngine_->FollowSettings(audio_);
}

// ------------------------------------------------------------------ sweeps

ZrStatus ZrDevice::StartSweep(int position) {
  // The engine is the gate, not the mode; normal, fast and narrow plans share this slot.
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->StartSweep(position);
}

ZrStatus ZrDevice::FinishSweep(int position, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->FinishSweep(position, sweepMin, sweepMax, timestamp);
}

ZrStatus ZrDevice::QueueGPIO(int position, uint8_t data) {
  if (!sweepEngine_) return zrInvalidConfigurationErr;
  return sweepEngine_->QueueGPIO(position, data);
}

ZrStatus ZrDevice::GetSweepSettings(ZrSweepSettings& settings) const {
  if (mode_ != zrModeSweeping) return zrInvalidConfigurationErr;
  // These are the settings as Configure adjusted them. If the window's narrowest RBW is 3 kHz, an
  // in-range request of 1 kHz RBW with 500 Hz VBW reads back as 3 kHz and 1.5 kHz.
  settings = sweep_;
  return zrNoError;
}

// --------------------------------------------------------- real time, I/Q

ZrStatus ZrDevice::GetRealTimeSettings(ZrRealTimeSettings& settings) const {
  if (mode_ != zrModeRealTime) return zrInvalidConfigurationErr;
  settings = realTime_;
  return zrNoError;
}

// The hardware and the software real-time plans fill the same slot, so one call serves both.
ZrStatus ZrDevice::GetRealTimeFrame(ZrRealTimeFrame* frame) {
  if (mode_ != zrModeRealTime || !realTimeEngine_) return zrInvalidConfigurationErr;
  return realTimeEngine_->GetFrame(frame);
}

ZrStatus ZrDevice::GetIQParameters(double& center, double& sampleRate, double& bandwidth) const {
  if (mode_ == zrModeSegmentedIQ && segmentedEngine_) {
    center = segIQ_.center;
    sampleRate = kClockRate;
    bandwidth = kSegmentedBandwidth;
    return zrNoError;
  }
  // Both tests are needed: a full-band capture sets this mode without an I/Q engine, and audio
  // mode can hold an I/Q engine whose stream is not the caller's to query.
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  // Read from the engine rather than iq_, so the answer describes the stream that is running.
  const ZrIQSettings& settings = iqEngine_->Settings();
  center = settings.center;
  sampleRate = settings.sampleRate;
  bandwidth = settings.bandwidth;
  return zrNoError;
}

ZrStatus ZrDevice::GetIQCorrection(float& scale) const {
  if (mode_ == zrModeSegmentedIQ && segmentedEngine_) {
    scale = segmentedEngine_->LevelScalar();
    return zrNoError;
  }
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  scale = iqEngine_->GetIQScalar();
  return zrNoError;
}

// Unlike the two getters above, this one has no segmented branch, so a segmented capture gets -8
// here.
ZrStatus ZrDevice::GetIQDataType(ZrDataType& type) const {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  type = iqEngine_->Settings().dataType;
  return zrNoError;
}

ZrStatus ZrDevice::GetIQ(ZrIQPacket* packet) {
  if (mode_ != zrModeIQStreaming || !iqEngine_) return zrInvalidConfigurationErr;
  return iqEngine_->GetIQ(packet);
}

ZrStatus ZrDevice::GetAudio(float* audio) {
  if (mode_ != zrModeAudio || !audioEngine_) return zrInvalidConfigurationErr;
  return audioEngine_->GetAudio(audio);
}

// ------------------------------------------------------- segmented capture

ZrStatus ZrDevice::SegIQGetMaxCaptures(int* maxCaptures) {
  // On -8 the output keeps the caller's value; otherwise the pointer is written without a null
  // test.
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  *maxCaptures = segmentedEngine_->AvailableCaptures();
  return zrNoError;
}

ZrStatus ZrDevice::SegIQStartCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->StartCapture(capture);
}

ZrStatus ZrDevice::SegIQWaitForCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->WaitForCapture(capture);
}

// completed is untouched on -8, so check the status before trusting the flag.
ZrStatus ZrDevice::SegIQWaitForCaptureAsync(int capture, ZrBool& completed) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->WaitForCaptureAsync(capture, completed);
}

ZrStatus ZrDevice::SegIQFinishCapture(int capture) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->FinishCapture(capture);
}

ZrStatus ZrDevice::SegIQGetTimeoutStatus(int capture, int segment, ZrBool* timedOut) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->GetTimeoutStatus(capture, segment, timedOut);
}

ZrStatus ZrDevice::SegIQGetSegmentTime(int capture, int segment, int64_t* timestamp) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->GetSegmentTime(capture, segment, timestamp);
}

// Indices, offset, length and buffer pass through unchecked at this level.
ZrStatus ZrDevice::SegIQReadSamples(int capture, int segment, void* iq, int offset, int length) {
  if (!segmentedEngine_) return zrInvalidConfigurationErr;
  return segmentedEngine_->ReadSamples(capture, segment, iq, offset, length);
}

// ------------------------------------------------------------- custom data

ZrStatus ZrDevice::CustomBeginDataXfer(int count, uint8_t* buffer) {
  // The engine pointer is the only possible gate, as custom data has no mode of its own.
  if (!customEngine_) return zrInvalidConfigurationErr;
  return customEngine_->BeginDataXfer(count, buffer);
}

ZrStatus ZrDevice::CustomFinishDataXfer() {
  if (!customEngine_) return zrInvalidConfigurationErr;
  return customEngine_->FinishDataXfer();
}

}  // namespace zr
