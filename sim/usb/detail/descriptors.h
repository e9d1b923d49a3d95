#pragma once

// The standard descriptors of a simulated device, built from its description:
// what libusb_get_device_descriptor reports and what the device's control
// endpoint answers to GET_DESCRIPTOR, as the USB device core of a real unit
// does without its firmware.

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <span>

#include "sim/usb/device_model.h"

namespace sim::usb::detail {

// Stops with an assertion on a description no device could have.
void CheckDescription(const DeviceDescription& description);

libusb_device_descriptor DeviceDescriptor(const DeviceDescription& description);

// True for requests the bus answers itself (standard requests); the model
// sees only vendor and class requests.
bool IsStandardRequest(const ControlSetup& setup);

// Answers a standard request: the bytes of the device or string descriptor
// asked for (cut to data.size()), or LIBUSB_ERROR_PIPE for anything else, as a
// device stalls a request it does not support.
int AnswerStandardRequest(const DeviceDescription& description, const ControlSetup& setup,
                          std::span<std::uint8_t> data);

}  // namespace sim::usb::detail
