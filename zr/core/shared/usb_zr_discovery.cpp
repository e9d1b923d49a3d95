/*
 * Finds units on the USB bus by product string or, for the maintenance ports, by vendor and
 * product id. The searches hand a predicate to VisitAttachedDevices: the lookups by serial accept
 * the matching device and return its handle, while the listing functions collect what they need
 * and accept none. A product string also tells whether the unit runs its boot or its run program.
 */
#include "zr/core/shared/usb_zr_discovery.h"

#include <string>
#include <string_view>

#include "zr/core/shared/manage_devices.h"
#include "zr/core/shared/usb_bus.h"

namespace {

struct Fx3Program {
  std::string_view productString;
  bool isRun;
  ZrDeviceType type;
};

// The product string must match an entry exactly, so "ZR80A Boot" is never taken for the run
// program "ZR80A".
constexpr Fx3Program kPrograms[] = {
    {"ZR80A Boot", false, zrDeviceTypeZR80A}, {"ZR80B Boot", false, zrDeviceTypeZR80B},
    {"ZR90B Boot", false, zrDeviceTypeZR90B}, {"ZR80A", true, zrDeviceTypeZR80A},
    {"ZR80B", true, zrDeviceTypeZR80B},       {"ZR90B", true, zrDeviceTypeZR90B},
};

constexpr int kZR80CMaintenancePid = 9;
constexpr int kZR90CMaintenancePid = 11;

bool IsMaintenancePort(libusb_device_handle* handle) {
  const int pid = GetPID(handle);
  return IsValidVID(GetVID(handle)) && (pid == kZR80CMaintenancePid || pid == kZR90CMaintenancePid);
}

bool HasSerial(libusb_device_handle* handle, int serial) {
  int found = 0;
  // The serial is compared only after a successful read, so asking for serial 0 can't match the
  // initial value of found.
  return GetSerialNumberOfUSBDevice(handle, found) && found == serial;
}

}  // namespace

bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, ZrDeviceType& type) {
  const std::string product = GetProductString(handle);
  for (const Fx3Program& program : kPrograms) {
    if (product == program.productString) {
      isRun = program.isRun;
      type = program.type;
      return true;
    }
  }
  return false;
}

bool IsZRBootDevice(libusb_device_handle* handle) {
  // Both locals are only outputs here; without a match they keep these values, and the result is
  // false whatever they hold.
  bool isRun = false;
  ZrDeviceType type = zrDeviceTypeZR80A;
  return IsValidFx3Program(handle, isRun, type) && !isRun;
}

bool IsZRRunDevice(libusb_device_handle* handle) {
  bool isRun = false;
  ZrDeviceType type = zrDeviceTypeZR80A;
  return IsValidFx3Program(handle, isRun, type) && isRun;
}

bool IsValidVID(int vid) { return vid == kMakerVendorId; }

bool IsValidPID(int pid) { return pid == 4 || pid == 6 || pid == 10; }

libusb_device_handle* GetCyDeviceBySerial(int serial) {
  return VisitAttachedDevices([serial](libusb_device_handle* handle) {
    bool isRun = false;
    ZrDeviceType type = zrDeviceTypeZR80A;
    return IsValidFx3Program(handle, isRun, type) && HasSerial(handle, serial);
  });
}

libusb_device_handle* GetZR80CUSBDeviceBySerial(int serial) {
  return VisitAttachedDevices([serial](libusb_device_handle* handle) {
    return IsMaintenancePort(handle) && HasSerial(handle, serial);
  });
}

std::vector<ZRBootState> GetAllDevices() {
  std::vector<ZRBootState> units;
  VisitAttachedDevices([&units](libusb_device_handle* handle) {
    ZRBootState unit{};
    // The order matters: the serial must have been read before IsOpen can look it up. Units
    // already open are left out.
    if (IsValidFx3Program(handle, unit.isRun, unit.deviceType) &&
        GetSerialNumberOfUSBDevice(handle, unit.serialNumber) &&
        !ManageDevices::IsOpen(unit.serialNumber)) {
      units.push_back(unit);
    }
    // False keeps the visit going, so later devices are collected too.
    return false;
  });
  return units;
}

std::vector<int> GetAllZR80CUSBDevices() {
  std::vector<int> serials;
  VisitAttachedDevices([&serials](libusb_device_handle* handle) {
    int serial = 0;
    if (IsMaintenancePort(handle) && GetSerialNumberOfUSBDevice(handle, serial)) {
      serials.push_back(serial);
    }
    return false;
  });
  return serials;
}

ZrStatus PresetDeviceBySerial(int serial) {
  libusb_device_handle* handle = GetCyDeviceBySerial(serial);
  if (handle == nullptr) return zrDeviceNotFoundErr;
  PresetUSBZR(handle);
  // The handle from the lookup belongs to this function, which closes it before returning.
  CloseUSBDevice(handle);
  return zrNoError;
}
