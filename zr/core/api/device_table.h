#pragma once

// The process-wide table of open devices: 16 slots, the slot index being the
// device handle of the exports. A slot owns its Device from a successful
// open until close, preset or the timebase rewrite empties it.
//
// Open, close, preset and the timebase rewrite hold the table's mutex while
// they change a slot, so that two threads opening at once cannot take the
// same slot or leak a device. The other exports look a device up without the
// lock; using one device from two threads, or closing it while another thread
// still uses it, is not supported.

#include "instrument/units/device_slots.h"

namespace zr {

class Device;

constexpr int kMaxDevices = 16;

using DeviceTable = instrument::DeviceSlots<Device, kMaxDevices>;

// The table itself, for the export frame (zr_api_frame.h).
DeviceTable& Devices();

// The device of slot `handle`; null when the handle, taken unsigned, is above
// 15 or the slot is empty.
Device* DeviceAt(int handle);

}  // namespace zr
