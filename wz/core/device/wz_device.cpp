// The device base: life, commands, the initiate gate and abort.

#include "wz/core/device/wz_device.h"

#include "wz/core/data/data_block.h"
#include "wz/core/transport/usb_discovery.h"

namespace wz {
namespace {

// Bit 0 of byte 16 of a mode-2 configure packet asks the unit to stop
// streaming and mark the end of its data.
constexpr uint16_t kStopMode = 2;
constexpr uint16_t kPresetWord = 2;
constexpr uint32_t kTriggerPortBit = 1u << 6;

}  // namespace

Device::Device(std::unique_ptr<DeviceInterface>&& transport, std::unique_ptr<Settings> settings,
               std::unique_ptr<Corrections> corrections)
    : transport_(std::move(transport)),
      settings_(std::move(settings)),
      corrections_(std::move(corrections)),
      decoder_(transport_->GetDeviceType() == kDeviceTypeWZ50D),
      samples_(kSamplesPerPair) {
  transport_->SetDevice(this);
}

// The model's destructor has ended the interface thread already.
Device::~Device() = default;

void Device::InitDevice() {
  valid_ = true;
  serial_ = 0;
  firmware_ = 0;
  mode_.store(kModeIdle);
  ResetSweepInfo();
  secondCommand_.Clear();
  portWord_.store(0);
  uartRate_ = 0;
  uartMode_ = false;
  uartStreamingActive_.store(false);
  port2TriggerMode_.store(false);
  DestroyEngines();
  decoder_.ResetCounters();
  decoder_.ResetStream();
  decoder_.SetTriggerDelay(0);
  oscRatio_ = 1.0;
}

void Device::ResetSweepInfo() {
  sweepInfo_.patches.Clear();
  PatchInfo patches = std::move(sweepInfo_.patches);  // keeps its storage
  sweepInfo_ = SweepInfo{};
  sweepInfo_.patches = std::move(patches);
  sweepInfo_.fftSize = 16384;
  sweepInfo_.samplesPerStep = kSamplesPerBlock;
  sweepInfo_.stepCount = 32;
  sweepInfo_.binSize = 4882.8125;
  command_.Clear();
}

wzStatus Device::RequestTgThru(int32_t flag) {
  if (mode_.load() != kModeTgSweep) return wzDeviceNotConfiguredErr;
  if (flag == 1) {
    tgCalState_.store(kTgCalFirstThruRequested);
    return wzNoError;
  }
  int32_t stored = kTgCalFirstThruStored;
  if (flag == 2 && tgCalState_.compare_exchange_strong(stored, kTgCalSecondThruRequested)) return wzNoError;
  return wzInvalidParameterErr;
}

void Device::SetIFOffsetOverride(double ifOffset, double loOffset, bool useIfOffset) {
  sweepInfo_.ifOffsetOverride = ifOffset;
  sweepInfo_.loOffset = loOffset;
  sweepInfo_.useIfOffsetOverride = useIfOffset;
}

wzStatus Device::AddCommand() { return AddCommand(command_); }

wzStatus Device::AddSecondCommand() { return AddCommand(secondCommand_); }

wzStatus Device::AddCommand(const DeviceCommand& command) {
  return transport_->AddCommand(command) ? wzNoError : wzDeviceConnectionErr;
}

int32_t Device::GetDeviceType() const { return transport_ ? transport_->GetDeviceType() : kDeviceTypeWZ50C; }

int32_t Device::GetRev() const { return transport_ ? transport_->WZ50CRev() : 1; }

bool Device::IsWZ50D() const { return transport_ && transport_->GetDeviceType() == kDeviceTypeWZ50D; }

bool Device::IsStreaming() const {
  const int32_t mode = mode_.load();
  return mode == kModeRealTime || mode == kModeIQ || mode == kModeAudio;
}

bool Device::ExpectingExternalTriggers() const {
  if (IsWZ50D()) return port2TriggerMode_.load() || uartStreamingActive_.load();
  return (portWord_.load() & kTriggerPortBit) != 0;
}

wzStatus Device::SetPowerState(int32_t) { return wzNoError; }

wzStatus Device::GetPowerState(int32_t& state) const {
  state = kPowerOn;
  return wzNoError;
}

wzStatus Device::Initiate(const Settings& settings, uint32_t mode, uint32_t flag) {
  if (mode != kModeSweepAcq && mode != kModeIQ) return wzInvalidParameterErr;
  const wzStatus started = StartAcquisition(settings, mode, flag);
  initiateFailed_.store(started < wzNoError);
  return started;
}

wzStatus Device::StartAcquisition(const Settings& settings, uint32_t mode, uint32_t flag) {
  // A stream the unit did not hear the stop of runs on: nothing may be
  // planned over it.
  if (const wzStatus stopped = Abort(); stopped != wzNoError && stopped != wzDeviceNotConfiguredErr) {
    return stopped;
  }
  // The unit cannot cancel a sweep: the pairs of one aborted mid-way are
  // still arriving and must not reach the new acquisition's engine.
  transport_->WaitUntilIdle();
  // An abort whose fetch had not left in time left its mark for that
  // fetch; the acquisition started here is not aborted.
  fetchesInterrupted_.store(false);
  *settings_ = settings;
  if (IsWZ50D()) ConfigurePortForUARTSwitching(mode);
  const wzStatus planned = mode == kModeSweepAcq ? ConfigureSweep(flag) : ConfigureIQ(flag);
  if (planned < wzNoError) return planned;
  decoder_.SetTriggerDelay(corrections_->GetTriggerDelay(settings_->center));
  initiated_.store(true);
  return planned;
}

wzStatus Device::Abort() {
  const bool streaming = IsStreaming();
  // A unit that did not get the stop streams on: the acquisition stays as it
  // was, and the next abort sends the stop again.
  if (streaming) {
    if (const wzStatus stopped = SendStopRequest(); stopped != wzNoError) return stopped;
  }
  return EndAcquisition(streaming);
}

wzStatus Device::StopStreamForAbort() { return IsStreaming() ? SendStopRequest() : wzNoError; }

void Device::InterruptFetches() {
  fetchesInterrupted_.store(true);
  transport_->WakeWaiters();
  EnginesInUse().StopAll();
}

wzStatus Device::EndAbortedAcquisition() {
  const wzStatus ended = EndAcquisition(IsStreaming());
  fetchesInterrupted_.store(false);
  return ended;
}

wzStatus Device::EndAcquisition(bool wasStreaming) {
  initiateFailed_.store(false);
  if (wasStreaming) sweepInfo_.loOffset = 0.0;
  sweepInfo_.patches.Clear();
  if (IsIdle()) return wzDeviceNotConfiguredErr;
  initiated_.store(false);
  mode_.store(kModeIdle);
  decoder_.ResetStream();
  DestroyEngines();
  StopUARTDoppler();
  return wzNoError;
}

wzStatus Device::SendStopRequest() {
  // The last configuration with the stop bit; the stream's own command is
  // kept for as long as the stream may run.
  DeviceCommand stop = command_;
  stop.SetOpcode(kOpConfigure);
  stop.SetU16(kModeOffset, kStopMode);
  stop.SetU8(kStopFlagsOffset, stop.U8(kStopFlagsOffset) | kStopRequestBit);
  if (const wzStatus queued = AddCommand(stop); queued != wzNoError) return queued;
  return static_cast<wzStatus>(transport_->WaitUntilWritten());
}

void Device::DestroyEngines() {
  initiated_.store(false);
  TakeEngines().StopAll();
}

void Device::EngineRefs::StopAll() const {
  if (sweep) sweep->Stop();
  if (iq) iq->Stop();
  if (realTime) realTime->Stop();
  if (audio) audio->Stop();
  if (tg) tg->Stop();
}

Device::EngineRefs Device::EnginesInUse() const {
  std::lock_guard lock(engineMutex_);
  return {sweepEngine_, iqEngine_, realTimeEngine_, audioEngine_, tgEngine_};
}

Device::EngineRefs Device::TakeEngines() {
  std::lock_guard lock(engineMutex_);
  return {std::move(sweepEngine_), std::move(iqEngine_), std::move(realTimeEngine_), std::move(audioEngine_),
          std::move(tgEngine_)};
}

wzStatus Device::Preset() {
  DeviceCommand preset;
  preset.SetOpcode(kOpPreset);
  preset.SetU16(kModeOffset, kPresetWord);
  return AddCommand(preset);
}

wzStatus Device::GetTimebaseCorrection(double* ratio) const {
  if (IsWZ50D()) return wzNotSupportedErr;
  if (ratio != nullptr) *ratio = oscRatio_;
  return wzNoError;
}

wzStatus Device::SetTimebaseCorrection(double ratio) {
  if (IsWZ50D()) return wzNotSupportedErr;
  if (!Corrections::IsPlausibleOscRatio(ratio)) return wzInvalidParameterErr;
  corrections_->SetOscRatio(ratio);
  oscRatio_ = ratio;
  return wzNoError;
}

wzStatus Device::GetWZ50DTuningValue(uint16_t* value) const {
  if (!IsWZ50D()) return wzNotSupportedErr;
  if (value != nullptr) *value = corrections_->GetWZ50DBaseTuningValue();
  return wzNoError;
}

wzStatus Device::SetWZ50DTuningValue(uint16_t value) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  corrections_->SetWZ50DBaseTuningValue(value);
  return wzNoError;
}


}  // namespace wz
