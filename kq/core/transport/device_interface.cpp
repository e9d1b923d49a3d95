// The link's life: discovery of the attached analyzers, opening and
// configuring the two channels, the port cycle, the close, and the identity
// queries made while a unit is opened.

#include "kq/core/transport/device_interface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kq/core/transport/adf_tuner.h"
#include "kq/core/transport/tracking_generator.h"
#include "platform/assert/always_assert.h"
#include "platform/ftd2xx/bridge_access.h"
#include "instrument/base/system_time.h"
#include "instrument/units/open_refusal.h"

namespace kq {
namespace {

constexpr char kDataDescription[] = "Vantrel A";
constexpr char kCommandDescription[] = "Vantrel B";
constexpr int kSerialDigits = 8;

constexpr int kDataOpenAttempts = 10;
constexpr int kDataOpenRetryMs = 250;
constexpr int kCommandBaud = 46667;
constexpr int kCommandTimeoutMs = 5000;
constexpr int kCommandLatencyMs = 2;
constexpr int kDataTimeoutMs = 1000;
constexpr int kSettleAfterOpenMs = 50;
constexpr int kPortCycleMs = 2500;
constexpr int kFirmwareTimeoutMs = 500;
constexpr int kFirmwareBytes = 16;

bool DescriptionIs(const char* description, const char* expected) {
  return std::strncmp(description, expected, std::strlen(expected)) == 0;
}

// The first eight characters of a serial text as a base-10 number: a
// channel's serial text carries the channel letter after them.
int SerialNumberOf(const char* serialText) {
  char digits[kSerialDigits + 1] = {};
  std::memcpy(digits, serialText, std::min<std::size_t>(std::strlen(serialText), kSerialDigits));
  return static_cast<int>(std::strtol(digits, nullptr, 10));
}

struct ListEntry {
  DWORD flags = 0;
  char serial[16] = {};
  char description[64] = {};
};

bool ReadListEntry(DWORD index, ListEntry& entry) {
  return FT_GetDeviceInfoDetail(index, &entry.flags, nullptr, nullptr, nullptr, entry.serial,
                                entry.description, nullptr) == FT_OK;
}

// What the driver's latest listing or open of the bridges met, for the open's
// status text.
void NoteBridgeRefusals() {
  instrument::openrefusal::NoteAccessDenied(Ftd2xxMetBridgeWithoutAccess());
  if (Ftd2xxLatestOpenFoundChannelInUse()) instrument::openrefusal::NoteInUse();
}

// Lists the channels: their number, 0 when the driver cannot list them.
DWORD ListedChannelCount() {
  DWORD channels = 0;
  const bool listed = FT_CreateDeviceInfoList(&channels) == FT_OK;
  NoteBridgeRefusals();
  return listed ? channels : 0;
}

}  // namespace

DeviceInterface::DeviceInterface() : DeviceInterface(kKqDialect) {}

DeviceInterface::DeviceInterface(const LinkDialect& dialect)
    : dialect_(dialect),
      adfTuner_(std::make_unique<ADF_Tuner>()),
      rawBuffer_(std::make_unique<std::uint8_t[]>(kRawBufferBytes)),
      tgInterface_(dialect.trackingGenerator ? std::make_unique<TGInterface>() : nullptr) {
  fsSlotStepsMinusOne_.fill(kNoFSLoopSlot);
}

DeviceInterface::~DeviceInterface() {
  if (isOpen_) Shutdown();
}

void DeviceInterface::GetVantrelDevices(int* serials, int* dataIndex, int* commandIndex, int* count) {
  *count = 0;
  const DWORD channels = ListedChannelCount();
  if (channels < 2) return;
  for (DWORD i = 0; i < channels && *count < kMaxDevices; ++i) {
    ListEntry entry;
    if (!ReadListEntry(i, entry) || !DescriptionIs(entry.description, kDataDescription)) continue;
    // A data channel in use belongs to an analyzer that is already open.
    if ((entry.flags & FT_FLAGS_OPENED) != 0) continue;
    serials[*count] = SerialNumberOf(entry.serial);
    dataIndex[*count] = static_cast<int>(i);
    // Until its command channel is found the analyzer cannot be opened.
    commandIndex[*count] = -1;
    ++*count;
  }
  // Command channels are matched by serial number, wherever the driver
  // lists them.
  for (DWORD i = 0; i < channels; ++i) {
    ListEntry entry;
    if (!ReadListEntry(i, entry) || !DescriptionIs(entry.description, kCommandDescription)) continue;
    const int serial = SerialNumberOf(entry.serial);
    for (int unit = 0; unit < *count; ++unit) {
      if (serials[unit] == serial) commandIndex[unit] = static_cast<int>(i);
    }
  }
}

int DeviceInterface::OpenChannels(int dataIndex, int commandIndex) {
  if (dataIndex < 0 || commandIndex < 0) return -1;
  FT_HANDLE data = nullptr;
  bool dataOpen = false;
  for (int attempt = 0; attempt < kDataOpenAttempts; ++attempt) {
    if (attempt > 0) instrument::SystemSleep(kDataOpenRetryMs);
    if (FT_Open(dataIndex, &data) == FT_OK) {
      dataOpen = true;
      break;
    }
  }
  if (!dataOpen) {
    NoteBridgeRefusals();
    return -1;
  }
  FT_HANDLE command = nullptr;
  if (FT_Open(commandIndex, &command) != FT_OK) {
    NoteBridgeRefusals();
    FT_Close(data);
    return -1;
  }
  dataHandle_ = data;
  commandHandle_ = command;
  FT_SetBaudRate(commandHandle_, kCommandBaud);
  FT_SetTimeouts(commandHandle_, kCommandTimeoutMs, kCommandTimeoutMs);
  FT_SetLatencyTimer(commandHandle_, kCommandLatencyMs);
  FT_SetTimeouts(dataHandle_, kDataTimeoutMs, kDataTimeoutMs);
  FT_SetLatencyTimer(dataHandle_, static_cast<UCHAR>(dialect_.dataLatencyMs));
  isOpen_ = true;
  return 1;
}

int DeviceInterface::InitializeWithFTDIIndex(int dataIndex, int commandIndex) {
  if (isOpen_) return 1;
  if (OpenChannels(dataIndex, commandIndex) < 0) return -1;
  instrument::SystemSleep(kSettleAfterOpenMs);
  // A unit left streaming by an earlier session would bury every reply.
  StopStreaming();
  LowNoiseMode();
  ReCal9864();
  SetModulus100();
  return 1;
}

int DeviceInterface::Initialize() {
  if (isOpen_) return 1;
  const DWORD channels = ListedChannelCount();
  if (channels < 2) return -1;
  int dataIndex = -1;
  int commandIndex = -1;
  for (DWORD i = 0; i < channels; ++i) {
    ListEntry entry;
    if (!ReadListEntry(i, entry) || (entry.flags & FT_FLAGS_OPENED) != 0) continue;
    if (dataIndex < 0 && DescriptionIs(entry.description, kDataDescription)) {
      dataIndex = static_cast<int>(i);
    } else if (commandIndex < 0 && DescriptionIs(entry.description, kCommandDescription)) {
      commandIndex = static_cast<int>(i);
    }
  }
  if (dataIndex < 0 || commandIndex < 0) return 0;
  return InitializeWithFTDIIndex(dataIndex, commandIndex);
}

void DeviceInterface::CloseChannels() {
  FT_Close(dataHandle_);
  FT_Close(commandHandle_);
  dataHandle_ = nullptr;
  commandHandle_ = nullptr;
  isOpen_ = false;
  referenceSet_ = false;
}

void DeviceInterface::SetupInitialState() {
  if (dialect_.cycleOnSetup) CycleThePorts();
}

void DeviceInterface::CycleThePorts() {
  FT_CyclePort(dataHandle_);
  CloseChannels();
  instrument::SystemSleep(kPortCycleMs);
}

void DeviceInterface::Shutdown() { CloseChannels(); }

void DeviceInterface::GetSerialNumber(char* out) {
  char serial[16] = {};
  FT_GetDeviceInfo(commandHandle_, nullptr, nullptr, serial, nullptr, nullptr);
  std::memcpy(out, serial, kSerialDigits);
  out[kSerialDigits] = '\0';
}

void DeviceInterface::GetFirmwareVersion(char* out) {
  commandBuffer_[0] = 'V';
  SendSLIP(1);
  FT_SetTimeouts(commandHandle_, kFirmwareTimeoutMs, kFirmwareTimeoutMs);
  char* text = reinterpret_cast<char*>(rawBuffer_.get());
  std::memset(text, 0, kFirmwareBytes);
  DWORD got = 0;
  FT_Read(commandHandle_, text, kFirmwareBytes, &got);
  text[got < kFirmwareBytes ? got : kFirmwareBytes - 1] = '\0';
  std::memcpy(out, text, kFirmwareBytes);
  FT_SetTimeouts(commandHandle_, kCommandTimeoutMs, kCommandTimeoutMs);
}

TGInterface& DeviceInterface::TG() {
  // Only the device of a dialect with the accessory asks for it.
  ALWAYS_ASSERT("device_interface", tgInterface_ != nullptr);
  return *tgInterface_;
}

void DeviceInterface::SetDeviceType(int type) {
  deviceType_ = type;
  adfTuner_->SetKQ30(IsKQ30());
  if (IsKQ30()) attenStepDb_ = 10.0;
}

}  // namespace kq
