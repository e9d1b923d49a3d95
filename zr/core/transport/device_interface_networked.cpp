#include "zr/core/transport/device_interface_networked.h"

#include <cstring>

#include "zr/core/transport/address_texts.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/transport/command_list.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"

namespace zr {

namespace {

// The units this process has a link to, by address and port: a second link
// would bind the same host port (address reuse is on) and take the first
// one's datagrams.
using OpenEndpoints = instrument::ManageDevicesOf<uint64_t>;

uint64_t EndpointKey(uint32_t address, uint16_t port) { return static_cast<uint64_t>(address) << 16 | port; }

// A unit left looping may take one stop word late; the second one finds it.
constexpr int kStopLoopPauseMs = 128;

constexpr int kFlashReadBytes = 32768;
constexpr int kFlashReadTimeoutMs = 2000;
constexpr uint32_t kUdpPagesPerRead = 4;
constexpr uint32_t kLastUdpPage = 0xFFFF;
constexpr uint32_t kCalibrationFirstUdpPage = 128;  // flash byte 1 MiB
// The first 288 KiB of the image: header, pretest data and calibration dates.
constexpr int kHeaderReads = 9;
// A ZR90 image ends with 32 KiB (checksum included) apart from the rest.
constexpr uint32_t kZR90TailUdpPage = 1148;
constexpr size_t kNetworkedZR90TailOffset = 0x7F8000;

constexpr uint32_t kSecondFamilyBit = 0x80000000u;

}  // namespace

DeviceInterfaceNetworked::DeviceInterfaceNetworked()
    : DeviceInterface(kUDPCommandPacketBytes), socket_(std::make_unique<LinuxSockInterface>()) {}

DeviceInterfaceNetworked::~DeviceInterfaceNetworked() { Disconnect(); }

ZrStatus DeviceInterfaceNetworked::Connect(const char* hostIP, const char* deviceIP, uint16_t port) {
  // An invalid address text is refused (and logged) by the socket layer.
  uint32_t device = 0;
  if (IPAddrToInt(deviceIP, device) && !HoldEndpoint(device, port)) return zrInvalidDeviceErr;
  if (!socket_->AllocateResources(hostIP, deviceIP, port)) {
    ReleaseEndpoint();
    return zrDeviceNotFoundErr;
  }
  connected_ = true;
  if (!MeetUnit()) return zrDeviceNotFoundErr;
  const ZrStatus loaded = LoadCalibration();
  if (loaded != zrNoError) return loaded;
  SetBothEndsUnfragmented();
  hostIP_ = hostIP;
  deviceIP_ = deviceIP;
  return zrNoError;
}

bool DeviceInterfaceNetworked::MeetUnit() {
  CommandList stopLoop;
  stopLoop.AddStopLoopCommand();
  SendCommands(stopLoop);
  instrument::SystemSleep(kStopLoopPauseMs);
  SendCommands(stopLoop);
  SetBothEndsUnfragmented();

  AuxData aux{};
  // A block out of step carries no identity to trust.
  if (!GetAuxData(&aux) || aux.magic != aux::kMagic) return false;
  secondFamily_ = (aux.networkIdentity & kSecondFamilyBit) != 0;
  serialNumber_ = static_cast<int>(aux.networkIdentity & ~kSecondFamilyBit);
  requestedSerial_ = serialNumber_;
  return true;
}

ZrStatus DeviceInterfaceNetworked::LoadCalibration() {
  ResetCalibrationImage();
  calibrationInvalid_ = false;
  calibrationDiscarded_ = false;
  uint8_t* image = CalibrationImageBytes();
  // A cache file that reads whole but is not usable was damaged or written by
  // something else: it does not count, and nothing of it may stay.
  const bool fromFile = GetCorrectionsFromFile(serialNumber_, image, secondFamily_) &&
                        IsUsableCalibration(image, secondFamily_);
  if (!fromFile) ResetCalibrationImage();
  const uint32_t fileDate = fromFile ? zrCalGetCorrectionCalDate(image, secondFamily_) : 0;

  CommandList enable;
  enable.AddSetEnableFlashReadOverUDP();
  SendCommands(enable);
  // The header (over whatever the file gave there) holds the flash's dates.
  if (!ReadFlashBlocks(kCalibrationFirstUdpPage, kHeaderReads, 0)) return zrConnectionLostErr;
  if (!zrCalDoesCorrectionsExist(image)) return zrNoError;

  const bool flashIsNewer = !fromFile || fileDate < zrCalGetCorrectionCalDate(image, secondFamily_);
  if (flashIsNewer) {
    const int reads = zrCalGetCalSizeUsed(secondFamily_) / kFlashReadBytes + 1;
    if (!ReadFlashBlocks(kCalibrationFirstUdpPage, reads, 0)) return zrConnectionLostErr;
    if (secondFamily_ && !ReadFlashBlocks(kZR90TailUdpPage, 1, kNetworkedZR90TailOffset)) return zrConnectionLostErr;
  }
  // A damaged image still serves this session (the open may warn), but is
  // never cached: the next open reads the flash again.
  calibrationInvalid_ = !IsUsableCalibration(image, secondFamily_);
  if (flashIsNewer && !calibrationInvalid_) SaveCorrectionFile(serialNumber_, image, secondFamily_);
  DiscardImplausibleCorrections(secondFamily_);
  return zrNoError;
}

bool DeviceInterfaceNetworked::ReadFlashBlocks(uint32_t firstPage, int count, size_t imageOffset) {
  for (int k = 0; k < count; ++k) {
    const size_t offset = imageOffset + static_cast<size_t>(kFlashReadBytes) * static_cast<size_t>(k);
    if (!Read32kBFlashOverUDP(firstPage + kUdpPagesPerRead * static_cast<uint32_t>(k),
                              CalibrationImageBytes() + offset)) {
      return false;
    }
  }
  return true;
}

bool DeviceInterfaceNetworked::Read32kBFlashOverUDP(uint32_t page, void* dst) {
  if (page > kLastUdpPage - (kUdpPagesPerRead - 1)) return false;
  CommandList list;
  for (uint32_t i = 0; i < kUdpPagesPerRead; ++i) {
    list.AddWait(1);
    list.AddReadFlashOverUDP(static_cast<uint16_t>(page + i));
  }
  // The unit answers as soon as the list arrives: the transfer is waiting.
  BeginDataXfer(0, kFlashReadBytes, kFlashReadTimeoutMs);
  const bool sent = SendCommands(list);
  // Finished even when the list did not go out, so that slot 0 is free again.
  const instrument::XferResult reply = FinishDataXfer(0);
  if (!sent || !reply.Good()) {
    MarkTransferFailed();
    return false;
  }
  std::memcpy(dst, reply.data, kFlashReadBytes);
  return true;
}

void DeviceInterfaceNetworked::SetBothEndsUnfragmented() {
  SetUDPFragmentation(false);
  CommandList list;
  list.AddSetUDPFragmentation(false);
  SendCommands(list);
}

int DeviceInterfaceNetworked::Disconnect() {
  socket_->Deallocate();
  ReleaseEndpoint();
  return 0;
}

bool DeviceInterfaceNetworked::HoldEndpoint(uint32_t device, uint16_t port) {
  ReleaseEndpoint();
  const uint64_t key = EndpointKey(device, port);
  if (!OpenEndpoints::Open(key)) return false;
  endpoint_ = key;
  return true;
}

void DeviceInterfaceNetworked::ReleaseEndpoint() {
  if (endpoint_) OpenEndpoints::Close(*endpoint_);
  endpoint_.reset();
}

ZrDeviceType DeviceInterfaceNetworked::GetDeviceType() const {
  return secondFamily_ ? zrDeviceTypeZR90C : zrDeviceTypeZR80C;
}

bool DeviceInterfaceNetworked::CancelXfers() {
  socket_->Interrupt();
  return false;
}

void DeviceInterfaceNetworked::ResumeXfers() { socket_->Resume(); }

void DeviceInterfaceNetworked::SetUDPFragmentation(bool on) { socket_->SetFragmentation(on); }

void DeviceInterfaceNetworked::BeginCommandXfer(int slot, const uint8_t* packet) {
  socket_->BeginCommandXfer(slot, packet);
}

instrument::XferResult DeviceInterfaceNetworked::FinishCommandXfer(int slot) {
  instrument::XferResult result;
  result.transferred = socket_->FinishCommandXfer(slot);
  result.timedOut = socket_->CommandError();
  result.requested = kUDPCommandPacketBytes;
  return result;
}

void DeviceInterfaceNetworked::BeginDataXfer(int slot, int len, int timeoutMs) {
  socket_->BeginDataXfer(slot, len, timeoutMs);
}

instrument::XferResult DeviceInterfaceNetworked::FinishDataXfer(int slot) {
  instrument::XferResult result;
  result.transferred = socket_->FinishDataXfer(slot);
  result.timedOut = socket_->TimedOut(slot);
  result.data = socket_->Data(slot);
  result.requested = socket_->XferLenRequested(slot);
  if (!result.Good()) MarkTransferFailed();
  return result;
}

}  // namespace zr
