#include "zr/core/transport/usb_discovery.h"

#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_fx3_programs.h"

namespace zr {

namespace {

struct ZrFamily {
  using DeviceType = ZrDeviceType;
  using BootState = ZRBootState;
  static constexpr instrument::Fx3Program<ZrDeviceType> kPrograms[] = {
      {"ZR80A Boot", false, zrDeviceTypeZR80A}, {"ZR80B Boot", false, zrDeviceTypeZR80B},
      {"ZR90B Boot", false, zrDeviceTypeZR90B}, {"ZR80A", true, zrDeviceTypeZR80A},
      {"ZR80B", true, zrDeviceTypeZR80B},       {"ZR90B", true, zrDeviceTypeZR90B},
  };
};
using ZrPrograms = instrument::Fx3Programs<ZrFamily>;

constexpr int kZR80CMaintenancePid = 9;
constexpr int kZR90CMaintenancePid = 11;

bool IsMaintenancePort(libusb_device_handle* handle) {
  const int pid = instrument::GetPID(handle);
  return IsValidVID(instrument::GetVID(handle)) && (pid == kZR80CMaintenancePid || pid == kZR90CMaintenancePid);
}

}  // namespace

bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, ZrDeviceType& type) {
  return ZrPrograms::Identify(handle, isRun, type);
}

bool IsZRBootDevice(libusb_device_handle* handle) { return ZrPrograms::IsBoot(handle); }

bool IsZRRunDevice(libusb_device_handle* handle) { return ZrPrograms::IsRun(handle); }

bool IsValidVID(int vid) { return vid == instrument::kMakerVendorId; }

bool IsValidPID(int pid) { return pid == 4 || pid == 6 || pid == 10; }

libusb_device_handle* GetCyDeviceBySerial(int serial) {
  return instrument::OpenDeviceBySerial(serial, ZrPrograms::IsFamilyProgram);
}

libusb_device_handle* GetZR80CUSBDeviceBySerial(int serial) {
  return instrument::OpenDeviceBySerial(serial, IsMaintenancePort);
}

std::vector<ZRBootState> GetAllDevices() { return ZrPrograms::ListUnitsNotOpen(); }

std::vector<int> GetAllZR80CUSBDevices() { return instrument::ListSerialNumbers(IsMaintenancePort); }

ZrStatus PresetDeviceBySerial(int serial) {
  libusb_device_handle* handle = GetCyDeviceBySerial(serial);
  if (handle == nullptr) return zrDeviceNotFoundErr;
  PresetUSBZR(handle);
  instrument::CloseUSBDevice(handle);
  return zrNoError;
}

}  // namespace zr
