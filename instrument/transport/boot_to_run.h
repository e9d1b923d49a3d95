#pragma once

// Bringing a unit that waits in its boot program into its run program: ask
// its FX3 which program it runs, and when that is the boot program, connect,
// have it start the run program, and wait while it restarts and enumerates
// again. A unit already in its run program is left as it is. Written once for
// the zr and yq libraries; a policy class supplies their boot connection:
//
//   struct Policy {
//     using BootConnection = ...;  // a transport with Disconnect()
//     static BootConnection MakeBootConnection();
//     static bool Connect(BootConnection& boot, libusb_device_handle* unit);
//     static Status StartRunProgram(BootConnection& boot);
//   };
//
// A failed start is returned as it is, the connection then closing with its
// destructor.

#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"

namespace instrument {

template <typename Status>
struct BootToRunStatuses {
  Status ok;
  Status notFound;   // no such unit, or its boot program could not be connected
  Status bootError;  // its FX3 program is not one of the family's
};

// `unit`: the unit found by serial number (nullptr: none), which this call
// owns. `identify` is the family's FX3 program check; `restartWaitMs` the
// time the unit takes to restart and enumerate again. Returns statuses.ok, or
// what BootToRunStatuses says, or what StartRunProgram returned when that
// failed.
template <typename Policy, typename Status, typename DeviceType>
Status ExecuteBootToRun(libusb_device_handle* unit, bool (*identify)(libusb_device_handle*, bool&, DeviceType&),
                        const BootToRunStatuses<Status>& statuses, int restartWaitMs) {
  if (unit == nullptr) return statuses.notFound;
  bool isRun = false;
  DeviceType type{};
  if (!identify(unit, isRun, type)) {
    CloseUSBDevice(unit);
    return statuses.bootError;
  }
  if (isRun) {
    CloseUSBDevice(unit);
    return statuses.ok;
  }
  typename Policy::BootConnection boot = Policy::MakeBootConnection();
  if (!Policy::Connect(boot, unit)) {
    CloseUSBDevice(unit);
    return statuses.notFound;
  }
  const Status started = Policy::StartRunProgram(boot);
  if (started != statuses.ok) return started;
  // The unit restarts with its run program and enumerates again meanwhile.
  SystemSleep(restartWaitMs);
  boot.Disconnect();
  return statuses.ok;
}

}  // namespace instrument
