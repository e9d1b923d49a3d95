#pragma once

// Bringing a unit that waits in its boot program into its run program: find
// it by serial number, ask its FX3 which program it runs, and when that is
// the boot program, connect, have it start the run program, and wait while it
// restarts and enumerates again. A unit already in its run program is left
// as it is. Written once for the zr and yq libraries; a policy class supplies
// their transports and statuses:
//
//   struct Policy {
//     using Status = ...;          // the library's status type
//     using DeviceType = ...;      // the model the FX3 check reports
//     using BootConnection = ...;  // a transport with Disconnect()
//     static constexpr Status kNoError, kDeviceNotFound, kBootError;
//     static constexpr DeviceType kAnyType;  // where the FX3 check starts from
//     static constexpr int kRestartWaitMs;   // the restart and enumeration
//     static libusb_device_handle* OpenBySerial(int serial);  // nullptr: none
//     static BootConnection MakeBootConnection();
//     static bool CheckFx3Program(libusb_device_handle* unit, bool& isRun, DeviceType& type);
//     static bool Connect(BootConnection& boot, libusb_device_handle* unit);
//     static Status StartRunProgram(BootConnection& boot);
//   };
//
// A failed start is returned as it is, the connection then closing with its
// destructor.

#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"

// kNoError, or: kDeviceNotFound when no unit has that serial number or the
// connection to its boot program failed; kBootError when its FX3 program is
// not one of ours; what StartRunProgram returned when that failed.
template <typename Policy>
typename Policy::Status ExecuteBootToRun(int serial) {
  libusb_device_handle* unit = Policy::OpenBySerial(serial);
  if (unit == nullptr) return Policy::kDeviceNotFound;
  bool isRun = false;
  typename Policy::DeviceType type = Policy::kAnyType;
  if (!Policy::CheckFx3Program(unit, isRun, type)) {
    CloseUSBDevice(unit);
    return Policy::kBootError;
  }
  if (isRun) {
    CloseUSBDevice(unit);
    return Policy::kNoError;
  }
  typename Policy::BootConnection boot = Policy::MakeBootConnection();
  if (!Policy::Connect(boot, unit)) {
    CloseUSBDevice(unit);
    return Policy::kDeviceNotFound;
  }
  const typename Policy::Status started = Policy::StartRunProgram(boot);
  if (started != Policy::kNoError) return started;
  // The unit restarts with its run program and enumerates again meanwhile.
  SystemSleep(Policy::kRestartWaitMs);
  boot.Disconnect();
  return Policy::kNoError;
}
