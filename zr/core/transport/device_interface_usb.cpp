#include "zr/core/transport/device_interface_usb.h"

#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/transport/command_list.h"
#include "instrument/units/manage_devices.h"
#include "instrument/transport/stream_alignment.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/boot_to_run.h"
#include "instrument/transport/take_unit.h"
#include "zr/core/transport/usb_discovery.h"

namespace zr {

namespace {

constexpr int kCommandTimeoutMs = 2000;
// A unit that was told to restart drops off the bus and comes back with its
// other program within this time.
constexpr int kRestartPauseMs = 3000;

// Flash: 1 KiB pages read 32 at a time; the calibration image starts at page
// 1024 (byte 1 MiB).
constexpr int kFlashBlockBytes = 32768;
constexpr int kPagesPerBlock = 32;
constexpr uint16_t kCalibrationFirstPage = 1024;
// The first 288 KiB of the image: header, pretest data and calibration dates.
constexpr int kHeaderBlocks = 9;
// A ZR90 image ends with 32 KiB (checksum included) apart from the rest.
constexpr uint16_t kZR90TailPage = 9184;
constexpr size_t kUsbZR90TailOffset = 0x7F8000;

constexpr int kMaintenancePortZR80C = 9;
constexpr int kMaintenancePortZR90C = 11;
constexpr int kProductZR80B = 6;
constexpr int kProductZR90B = 10;

ZrDeviceType ModelOfProduct(int pid) {
  switch (pid) {
    case kProductZR80B: return zrDeviceTypeZR80B;
    case kMaintenancePortZR80C: return zrDeviceTypeZR80C;
    case kProductZR90B: return zrDeviceTypeZR90B;
    case kMaintenancePortZR90C: return zrDeviceTypeZR90C;
    default: return zrDeviceTypeZR80A;
  }
}

// The ZR unit's boot connection for the shared boot-to-run sequence: its run
// program starts once the FPGA has loaded.
struct BootToRun {
  using BootConnection = DeviceInterfaceUSB;
  static DeviceInterfaceUSB MakeBootConnection() { return DeviceInterfaceUSB(CommandList::kPacketBytes); }
  static bool Connect(DeviceInterfaceUSB& boot, libusb_device_handle* unit) { return boot.ConnectSimple(unit); }
  static ZrStatus StartRunProgram(DeviceInterfaceUSB& boot) { return boot.BootFPGA(); }
};

}  // namespace

DeviceInterfaceUSB::DeviceInterfaceUSB(int commandPacketSize)
    : DeviceInterface(commandPacketSize), slots_(commandPacketSize, kDataBufferBytes) {}

DeviceInterfaceUSB::~DeviceInterfaceUSB() { Disconnect(); }

ZrStatus DeviceInterfaceUSB::Connect(int serial) {
  // Refused before anything reaches the unit: a preset or a flash read now
  // would pull it from under the transport that has it.
  if (slots_.Attached() || instrument::ManageDevices::IsOpen(serial)) return zrInvalidDeviceErr;
  requestedSerial_ = serial;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      // A restart empties every queue of the unit.
      PresetDevice();
      instrument::SystemSleep(kRestartPauseMs);
      Disconnect();
    }
    const ZrStatus opened = OpenDevice();
    if (opened != zrNoError) return opened;
    connected_ = true;
    if (AlignXfers(instrument::stream_alignment::Budget{})) return zrNoError;
  }
  Disconnect();
  return zrDeviceNotFoundErr;
}

ZrStatus DeviceInterfaceUSB::OpenDevice() {
  ResetCalibrationImage();
  calibrationInvalid_ = false;
  calibrationDiscarded_ = false;
  // Each time the unit is found it is taken (its interface claimed) before
  // anything is sent to it: another program may be driving it.
  ZrStatus taken = TakeUnit(zrDeviceNotFoundErr);
  if (taken != zrNoError) return taken;
  const bool isZR90 = ModelOfProduct(instrument::GetPID(slots_.Handle())) == zrDeviceTypeZR90B;

  if (IsUSBRunDevice(slots_.Handle()) && !LoadCacheFile(isZR90)) {
    // Only the boot program reads the flash.
    instrument::PresetUSBDevice(slots_.Handle());
    Disconnect();
    instrument::SystemSleep(kRestartPauseMs);
    taken = TakeUnit(zrDeviceNotFoundErr);
    if (taken != zrNoError) return taken;
  }

  if (IsUSBBootDevice(slots_.Handle())) {
    LoadCalibration(isZR90);
    Disconnect();
    const ZrStatus booted = ExecuteBootToRunSequence(requestedSerial_);
    if (booted != zrNoError) return booted;
    taken = TakeUnit(zrFX3LoadErr);
    if (taken != zrNoError) return taken;
  }

  if (!IsUSBRunDevice(slots_.Handle())) {
    Disconnect();
    return zrFX3LoadErr;
  }
  return zrNoError;
}

ZrStatus DeviceInterfaceUSB::TakeUnit(ZrStatus whenAbsent) {
  return instrument::TakeFoundUnit(
      GetUSBDeviceHandleBySerial(requestedSerial_),
      [this](libusb_device_handle* unit) { return AllocateResources(unit); }, zrNoError, whenAbsent,
      zrDeviceNotFoundErr);
}

bool DeviceInterfaceUSB::LoadCacheFile(bool isZR90) {
  uint8_t* image = CalibrationImageBytes();
  // A file of the wrong size reads nothing; one that reads whole but is not
  // usable was damaged or written by something else: either way it does not
  // count, and nothing of it may stay in the image.
  if (GetCorrectionsFromFile(requestedSerial_, image, isZR90) &&
      IsUsableCalibration(image, isZR90)) {
    return true;
  }
  ResetCalibrationImage();
  return false;
}

void DeviceInterfaceUSB::LoadCalibration(bool isZR90) {
  const uint8_t* image = CalibrationImageBytes();
  const bool fromFile = LoadCacheFile(isZR90);
  const uint32_t fileDate = fromFile ? zrCalGetCorrectionCalDate(image, isZR90) : 0;

  // The header (over whatever the file gave there) holds the flash's dates.
  bool readsGood = ReadFlashBlocks(kCalibrationFirstPage, kHeaderBlocks, 0);
  const uint32_t flashDate = zrCalGetCorrectionCalDate(image, isZR90);
  if (!readsGood || !zrCalDoesCorrectionsExist(image)) {
    // Nothing to cache: a unit without calibration, or one whose header
    // could not be read, which the session must not trust.
    calibrationInvalid_ = !readsGood;
    return;
  }

  const bool flashIsNewer = !fromFile || fileDate < flashDate;
  if (flashIsNewer) {
    const int blocks = zrCalGetCalSizeUsed(isZR90) / kFlashBlockBytes + 1;
    readsGood = ReadFlashBlocks(kCalibrationFirstPage, blocks, 0);
    if (readsGood && isZR90) readsGood = ReadFlashBlocks(kZR90TailPage, 1, kUsbZR90TailOffset);
  }
  // A damaged image still serves this session (the open warns), but is never
  // cached: the next open reads the flash again.
  calibrationInvalid_ = !readsGood || !IsUsableCalibration(image, isZR90);
  if (flashIsNewer && !calibrationInvalid_) {
    SaveCorrectionFile(requestedSerial_, image, isZR90);
  }
  DiscardImplausibleCorrections(isZR90);
}

bool DeviceInterfaceUSB::ReadFlashBlocks(uint16_t firstPage, int count, size_t imageOffset) {
  for (int k = 0; k < count; ++k) {
    const auto page = static_cast<uint16_t>(firstPage + kPagesPerBlock * k);
    const size_t offset =
        imageOffset + static_cast<size_t>(kFlashBlockBytes) * static_cast<size_t>(k);
    // A unit that stopped answering would take 2 s per read: stop at the
    // first bad one, the image is not to be trusted anyway.
    if (!ReadFlashBlock(page, CalibrationImageBytes() + offset)) return false;
  }
  return true;
}

bool DeviceInterfaceUSB::AlignXfers(const instrument::stream_alignment::Budget& budget) {
  CommandList fetchAux;
  fetchAux.AddFetchAux();
  const bool aligned = instrument::AlignTransferStream(
      [&] {
        // A unit that takes no commands would hold the fetch for the whole
        // command time-out.
        for (int i = 0; i < fetchAux.GetCommandCount(); ++i) {
          slots_.BeginCommand(0, fetchAux.GetCommandPtr(i), budget.Clip(kCommandTimeoutMs));
          if (!Marked(slots_.FinishCommand(0)).Good()) return false;
        }
        return true;
      },
      [&] {
        return FullDataXfer(0, instrument::stream_alignment::kReadBytes, instrument::stream_alignment::kReadTimeoutMs);
      },
      instrument::stream_alignment::ReadsOnlyTimeOut{}, budget);
  // The drain's last time-out marked the status; the stream is proven now.
  // A failure need not have marked it (a unit that kept sending, an exhausted
  // budget), yet the stream may be out of step: the next call must not read
  // it as good data.
  if (aligned) {
    ClearTransferStatus();
  } else {
    MarkTransferFailed();
  }
  return aligned;
}

bool DeviceInterfaceUSB::ConnectSimple(libusb_device_handle* handle) {
  if (!AllocateResources(handle)) return false;
  connected_ = true;
  return true;
}

bool DeviceInterfaceUSB::AllocateResources(libusb_device_handle* handle) {
  if (connected_ || !slots_.Attach(handle)) return false;
  serialNumber_ = slots_.SerialNumber();
  return true;
}

int DeviceInterfaceUSB::Disconnect() {
  slots_.Release();
  connected_ = false;
  serialNumber_ = -1;
  return 0;
}

bool DeviceInterfaceUSB::PresetDevice() {
  if (!slots_.Attached() || !connected_) return false;
  return instrument::PresetUSBDevice(slots_.Handle());
}

ZrDeviceType DeviceInterfaceUSB::GetDeviceType() const {
  return connected_ ? ModelOfProduct(instrument::GetPID(slots_.Handle())) : zrDeviceTypeZR80A;
}

void DeviceInterfaceUSB::BeginCommandXfer(int slot, const uint8_t* packet) {
  slots_.BeginCommand(slot, packet, kCommandTimeoutMs);
}

instrument::XferResult DeviceInterfaceUSB::FinishCommandXfer(int slot) { return Marked(slots_.FinishCommand(slot)); }

void DeviceInterfaceUSB::BeginDataXfer(int slot, int len, int timeoutMs) {
  slots_.BeginData(slot, len, timeoutMs);
}

instrument::XferResult DeviceInterfaceUSB::FinishDataXfer(int slot) { return Marked(slots_.FinishData(slot)); }

instrument::XferResult DeviceInterfaceUSB::Marked(const instrument::XferResult& result) {
  if (!result.Good()) MarkTransferFailed();
  return result;
}

ZrStatus ExecuteBootToRunSequence(int serial) {
  return instrument::ExecuteBootToRun<BootToRun>(
      GetUSBDeviceHandleBySerial(serial), IsValidFx3Program,
      instrument::BootToRunStatuses<ZrStatus>{zrNoError, zrDeviceNotFoundErr, zrBootErr}, kRestartPauseMs);
}

}  // namespace zr
