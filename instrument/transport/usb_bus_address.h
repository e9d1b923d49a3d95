#pragma once

// Where a device sits on the USB, as a key for the set of open units
// (manage_devices.h) of a library whose units are not known by a serial
// number before they are opened. A device keeps its bus and address for as
// long as it stays attached, whatever else comes and goes, whereas its
// position in libusb's device list shifts with every hot-plug; a unit that
// restarts comes back at a new address, as a new device.

#include <compare>
#include <cstdint>

struct libusb_device_handle;

namespace instrument {

struct UsbBusAddress {
  uint8_t bus = 0;
  uint8_t address = 0;

  auto operator<=>(const UsbBusAddress&) const = default;
};

// The bus and address of an open handle's device; {0, 0}, which no attached
// device has, for a null handle.
UsbBusAddress GetUsbBusAddress(libusb_device_handle* handle);

}  // namespace instrument
