/*
 * Finds zr units on the USB bus and tells their boot programs from their run programs. The
 * family's program table drives the shared Fx3Programs template, which does the identifying and
 * listing. Maintenance ports are not in that table: they are recognised by vendor and product
 * number, through a separate predicate given to the same open and list helpers.
 */
#include "zr/core/transport/usb_discovery.h"

#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_fx3_programs.h"

namespace zr {

namespace {

struct Family {
  using DeviceType = ZrDeviceType;
  using BootState = zr::BootState;
  // Each model appears twice, as a boot program (false) and as a run program (true).
  static constexpr instrument::Fx3Program<ZrDeviceType> kPrograms[] = {
      {"ZR80A Boot", false, zrDeviceTypeZR80A}, {"ZR80B Boot", false, zrDeviceTypeZR80B},
      {"ZR90B Boot", false, zrDeviceTypeZR90B}, {"ZR80A", true, zrDeviceTypeZR80A},
      {"ZR80B", true, zrDeviceTypeZR80B},       {"ZR90B", true, zrDeviceTypeZR90B},
  };
};
using Programs = instrument::Fx3Programs<Family>;

constexpr int kZR80CMaintenancePid = 9;
constexpr int kZR90CMaintenancePid = 11;

bool IsMaintenancePort(libusb_device_handle* handle) {
  const int pid = instrument::GetPID(handle);
  // The vendor must match too, because product numbers are assigned by each vendor and another
  // maker's device may also use 9 or 11.
  return IsValidVID(instrument::GetVID(handle)) && (pid == kZR80CMaintenancePid || pid == kZR90CMaintenancePid);
}

}  // namespace

bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, ZrDeviceType& type) {
  return Programs::Identify(handle, isRun, type);
}

bool IsUSBBootDevice(libusb_device_handle* handle) { return Programs::IsBoot(handle); }

bool IsUSBRunDevice(libusb_device_handle* handle) { return Programs::IsRun(handle); }

bool IsValidVID(int vid) { return vid == instrument::kMakerVendorId; }

// Maintenance ports (9 and 11) fail this check.
bool IsValidPID(int pid) { return pid == 4 || pid == 6 || pid == 10; }

libusb_device_handle* GetUSBDeviceHandleBySerial(int serial) {
  return instrument::OpenDeviceBySerial(serial, Programs::IsFamilyProgram);
}

libusb_device_handle* GetZR80CUSBDeviceBySerial(int serial) {
  return instrument::OpenDeviceBySerial(serial, IsMaintenancePort);
}

std::vector<BootState> GetAllDevices() { return Programs::ListUnitsNotOpen(); }

std::vector<int> GetAllZR80CUSBDevices() { return instrument::ListSerialNumbers(IsMaintenancePort); }

ZrStatus PresetDeviceBySerial(int serial) {
  libusb_device_handle* handle = GetUSBDeviceHandleBySerial(serial);
  if (handle == nullptr) return zrDeviceNotFoundErr;
  instrument::PresetUSBDevice(handle);
  // The handle opened above belongs to this function, so it is closed before returning.
  instrument::CloseUSBDevice(handle);
  return zrNoError;
}

}  // namespace zr
