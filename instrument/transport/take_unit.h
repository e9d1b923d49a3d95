#pragma once

// Taking a unit found on the bus for a transport, the first step of every
// connect of the zr and yq USB transports.

#include "instrument/transport/usb_device.h"

namespace instrument {

// Takes the unit found on the bus (nullptr: none) before anything is sent to
// it, since another program may be driving it: `whenAbsent` when there is no
// unit; `whenHeld`, the handle closed, when `attach` refuses it (this process
// or another program holds it); otherwise `ok`, the unit attached.
template <typename Status, typename Attach>
Status TakeFoundUnit(libusb_device_handle* unit, Attach attach, Status ok, Status whenAbsent, Status whenHeld) {
  if (unit == nullptr) return whenAbsent;
  if (!attach(unit)) {
    CloseUSBDevice(unit);
    return whenHeld;
  }
  return ok;
}

}  // namespace instrument
