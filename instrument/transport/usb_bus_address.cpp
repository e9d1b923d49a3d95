/*
 * Turns an open handle into a comparable key by asking libusb for its device's bus number and
 * address.
 */
#include "instrument/transport/usb_bus_address.h"

#include <libusb-1.0/libusb.h>

namespace instrument {

UsbBusAddress GetUsbBusAddress(libusb_device_handle* handle) {
  if (handle == nullptr) return {};
  libusb_device* device = libusb_get_device(handle);
  return {libusb_get_bus_number(device), libusb_get_device_address(device)};
}

}  // namespace instrument
