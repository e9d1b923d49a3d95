#pragma once

// What a simulated USB device is and how it answers the host. Each instrument
// family's simulator implements DeviceModel and plugs itself into the bus
// (sim/usb/bus.h); the fake libusb calls the model as the real unit's firmware
// would be reached over the wire.

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim::usb {

// The setup packet of a control request, fields in host byte order.
struct ControlSetup {
  std::uint8_t requestType = 0;  // bmRequestType; bit 7 set: device to host
  std::uint8_t request = 0;      // bRequest
  std::uint16_t value = 0;       // wValue
  std::uint16_t index = 0;       // wIndex
  std::uint16_t length = 0;      // wLength: bytes of the data stage
};

// How a device shows itself on the bus: its device descriptor and strings, its
// bulk endpoints and what the host operating system did at enumeration.
// Fixed for one appearance; a device that comes back as something else
// re-enumerates with a new description.
struct DeviceDescription {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t bcdDevice = 0;
  // ASCII, at most 126 characters (a string descriptor holds 253 bytes). An
  // empty string means the device has none: its descriptor index reads 0.
  std::string manufacturer;
  std::string product;
  std::string serial;
  // Bulk endpoint addresses; bit 7 marks IN endpoints.
  std::vector<std::uint8_t> bulkEndpoints = {0x01, 0x81};
  // wMaxPacketSize of the bulk endpoints in bytes: 512 at high speed, 1024 at
  // super speed. IN data travel in packets of this size, and a shorter packet
  // ends the host transfer that receives it.
  int bulkPacketSize = 512;
  int interfaceCount = 1;
  // The host's own driver bound every interface at enumeration, so claiming one
  // needs a kernel-driver detach first.
  bool kernelDriverBound = false;
  // What libusb_open returns for this device (LIBUSB_ERROR_ACCESS: a unit the
  // user has no permission for); 0 opens normally. (Another program holding
  // the device is a state of the bus: Bus::SetClaimedByAnotherProgram.)
  int openError = 0;
};

// A simulated device. The bus calls these without holding its lock, on the
// thread of the libusb call that reaches the device, possibly on several
// threads at once: a model guards its own state. A model may call the Bus
// from here (queue IN data, re-enumerate, unplug), but must not wait for the
// host, which is waiting for the model.
class DeviceModel {
 public:
  virtual ~DeviceModel();

  // A vendor or class control request (the bus answers the standard
  // descriptor requests from the DeviceDescription). `data` holds the
  // request's data stage: the bytes sent for host-to-device requests, room for
  // the reply otherwise. Returns the number of bytes moved (at most
  // data.size()) or a negative libusb_error; LIBUSB_ERROR_PIPE is the stall of
  // a request the device does not know, and is what the default returns.
  virtual int Control(const ControlSetup& setup, std::span<std::uint8_t> data);

  // The bytes of one bulk OUT transfer, in submission order per endpoint. The
  // default drops them.
  virtual void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes);

  // How long the device takes to drain the `bytes` of the OUT transfer that
  // BulkOut was just given, as a unit that consumes its input at a fixed rate.
  // The transfer completes that long after the previous paced transfer on the
  // endpoint completed (or after now, when the endpoint is idle), so a host
  // that keeps several transfers in flight sees them complete one after the
  // other at the device's pace. Zero, the default, completes it at once.
  virtual std::chrono::nanoseconds BulkOutPacing(std::uint8_t endpoint, int bytes);

  // An IN transfer of `length` bytes is waiting on `endpoint` and the data
  // queued there did not end it. A model that produces data on demand queues
  // them now; a streaming model may ignore this and push from its own thread.
  virtual void BulkInPending(std::uint8_t endpoint, int length);
};

}  // namespace sim::usb
