#pragma once

// The process-wide table of the 9 device slots of the yq library; the slot
// index is the device handle of the exports (instrument/units/device_slots.h).
// Open, close and preset hold its mutex for their whole sequence, so that the
// slot, the set of open serial numbers and libusb's initialisation change
// under one lock.

#include "instrument/units/device_slots.h"

namespace yq {

class Device;

constexpr int kMaxDevices = 9;

using DeviceTable = instrument::DeviceSlots<Device, kMaxDevices>;

DeviceTable& Devices();

}  // namespace yq
