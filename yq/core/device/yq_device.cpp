// Device: construction, initialisation, close, abort, preset, and the
// queries that need no unit.

#include "yq/core/device/yq_device.h"

#include <array>
#include <utility>

#include "yq/core/calibration/yq70_cal_data.h"
#include "yq/core/transport/command_list.h"
#include "instrument/base/system_time.h"

namespace yq {

namespace {

const YQ70CalData& ImageOf(const DeviceInterface& transport) {
  return *reinterpret_cast<const YQ70CalData*>(transport.CalImage().data());
}

}  // namespace

Device::Device(std::unique_ptr<DeviceInterface> transport)
    : transport_(std::move(transport)), auxBuffer_(std::make_unique<AuxData>()) {
  if (HasCorrections()) corrections_.LoadCorrections(&ImageOf(*transport_));
  uint64_t tuningDate = 0;
  corrections_.GetNewestTuningValue(coarseTune_, tuningDate);
  // A value GPS discipline settled on after the factory's newest tuning is
  // the better start.
  if (ReadGPSCorrection(GetSerialNumber(), gpsCal_) && gpsCal_.time > static_cast<int64_t>(tuningDate)) {
    coarseTune_ = gpsCal_.dac;
  }
  appliedDac_ = coarseTune_;
}

Device::~Device() { DestroyEngines(); }

YqStatus Device::InitializeDevice() {
  std::array<uint32_t, YQ70Config::kInitializeWords> words{};
  const int count = frontEnd_.Initialize(words);
  SendWords(words.data(), count);
  powerState_ = yqPowerOn;
  instrument::SystemSleep(kPowerUpSettleMs);
  SendReference();
  SendGPSDOCommand();
  uint16_t coarse = 0;
  GetCoarseTuneVal(&coarse);
  SetCoarseTuneVal(coarse);
  const YqStatus aux = UpdateAuxData();
  if (aux != yqNoError) return aux;
  return transport_->CorrectionsInvalid() ? yqInvalidCalData : yqNoError;
}

YqStatus Device::CloseDevice() {
  Abort();
  SetPowerState(yqPowerStandby);
  return yqNoError;
}

YqStatus Device::Abort() {
  DestroyEngines();
  // A sweep cut short leaves the rest of what its packets asked for in the
  // unit, which the next acquisition would take as its own data. A failed
  // alignment stays in the transport's status, which the next call reports.
  if (std::exchange(sweepCut_, false)) transport_->AlignXfers();
  return yqNoError;
}

YqStatus Device::Preset() {
  transport_->PresetDevice();
  return yqNoError;
}

bool Device::Streaming() const {
  return mode_ == yqModeRealTime || mode_ == yqModeIQStreaming || mode_ == yqModeAudio;
}

YqStatus Device::Send(const CommandList& command) {
  transport_->SendCommands(command);
  return static_cast<YqStatus>(transport_->TransferStatus());
}

CommandList Device::OnePacket() {
  CommandList command;
  command.StartNewCommand();
  return command;
}

YqStatus Device::SendWords(const uint32_t* words, int count) {
  CommandList command = OnePacket();
  command.AddWords(words, count);
  return Send(command);
}

FirmwareVersion Device::GetVersionInfo() const {
  return {firmwareMajor_.load(std::memory_order_relaxed), firmwareMinor_.load(std::memory_order_relaxed),
          firmwareRevision_.load(std::memory_order_relaxed)};
}

YqStatus Device::GetCalInfo(uint32_t* date) const {
  if (date != nullptr) *date = corrections_.GetCalDate();
  return yqNoError;
}

bool Device::HasCorrections() const { return zrCalDoesCorrectionsExist(&ImageOf(*transport_)); }

}  // namespace yq
