#pragma once

// What a host's discovery reads of a device on the simulated bus, through the
// libusb calls a library makes: the IDs and the product and serial strings.
// For the simulated units' tests, which check the identity each program shows.

#include <libusb-1.0/libusb.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim::usb::testing {

struct HostView {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string product;
  std::string serial;
};

// String descriptor `index` as ASCII; empty when the read fails.
inline std::string StringDescriptor(libusb_device_handle* handle, std::uint8_t index) {
  unsigned char text[256] = {};
  const int n = libusb_get_string_descriptor_ascii(handle, index, text, 255);
  return n < 1 ? std::string() : std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
}

// What an open `handle` on the device with descriptor `d` shows.
inline HostView ViewOf(const libusb_device_descriptor& d, libusb_device_handle* handle) {
  return {d.idVendor, d.idProduct, StringDescriptor(handle, d.iProduct), StringDescriptor(handle, d.iSerialNumber)};
}

}  // namespace sim::usb::testing
