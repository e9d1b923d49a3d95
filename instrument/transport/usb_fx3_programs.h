#pragma once

// The two FX3 programs a unit of the USB analyzer families runs, told apart by
// its product string: the boot program, which reaches the flash, and the run
// program, which measures. Each family names its strings in a table; the
// lookup and the listing of units are written once here.
//
// A family is a struct with
//   using DeviceType = ...;  // the family's model enumeration
//   using BootState = ...;   // aggregate of {serial number, isRun, DeviceType}
//   static constexpr Fx3Program<DeviceType> kPrograms[] = {...};
//
// The product string must match an entry exactly: a trailing blank or any
// further character makes the unit foreign. Every function reads strings
// from the unit (a few ms each); thread-safe.

#include <string>
#include <string_view>
#include <vector>

#include "instrument/units/manage_devices.h"
#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"

namespace instrument {

template <typename DeviceType>
struct Fx3Program {
  std::string_view productString;
  bool isRun;  // the run program; else the boot program
  DeviceType type;
};

template <class Family>
class Fx3Programs {
 public:
  using DeviceType = typename Family::DeviceType;
  using BootState = typename Family::BootState;

  Fx3Programs() = delete;

  // True when the product string is one of the family's; then `isRun` and
  // `type` are set. False for a null handle, an unreadable or foreign string.
  static bool Identify(libusb_device_handle* handle, bool& isRun, DeviceType& type) {
    const std::string product = GetProductString(handle);
    if (product.empty()) return false;
    for (const Fx3Program<DeviceType>& program : Family::kPrograms) {
      if (product == program.productString) {
        isRun = program.isRun;
        type = program.type;
        return true;
      }
    }
    return false;
  }

  static bool IsFamilyProgram(libusb_device_handle* handle) {
    bool isRun = false;
    DeviceType type{};
    return Identify(handle, isRun, type);
  }

  static bool IsBoot(libusb_device_handle* handle) {
    bool isRun = false;
    DeviceType type{};
    return Identify(handle, isRun, type) && !isRun;
  }

  static bool IsRun(libusb_device_handle* handle) {
    bool isRun = false;
    DeviceType type{};
    return Identify(handle, isRun, type) && isRun;
  }

  // Every attached unit that runs one of the family's programs and has a valid
  // serial number, in enumeration order, except those this process has open.
  static std::vector<BootState> ListUnitsNotOpen() {
    std::vector<BootState> units;
    VisitAttachedDevices([&units](libusb_device_handle* handle) {
      bool isRun = false;
      DeviceType type{};
      int serial = 0;
      if (Identify(handle, isRun, type) && GetSerialNumberOfUSBDevice(handle, serial) &&
          !ManageDevices::IsOpen(serial)) {
        units.push_back(BootState{serial, isRun, type});
      }
      return false;
    });
    return units;
  }
};

}  // namespace instrument
