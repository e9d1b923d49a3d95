#pragma once

// Finding WZ50 units on USB. A unit is ours when it carries the maker's
// vendor ID and one of the model product IDs:
//
//   product ID  device type  model
//   1           1            WZ50A
//   2           2            WZ50C revision 1
//   5           2            WZ50C revision 2
//   7           3            WZ50D
//
// and it is named by its serial-number string: exactly 8 characters read
// as a decimal number, or serial 0 for a string that is empty or cannot be
// read (a unit not yet programmed must stay reachable, to program it); a
// unit with a serial string of any other length is neither listed nor
// opened.
//
// The units this process has open are recorded in OpenUnits by where they
// sit on the bus (usb_bus_address.h), which stays put while other devices
// come and go; discovery passes them over.
//
// Listing opens every attached device in turn, so it blocks for a few ms per
// device. Thread-safe.

#include <cstdint>

#include "wz/core/wz_api.h"
#include "instrument/units/manage_devices.h"
#include "instrument/transport/usb_bus_address.h"

struct libusb_device_handle;

namespace wz {

using OpenUnits = instrument::ManageDevicesOf<instrument::UsbBusAddress>;

// The list exports give room for this many units.
inline constexpr int kMaxListedUnits = 8;

// Device types.
inline constexpr int32_t kDeviceTypeNone = 0;
inline constexpr int32_t kDeviceTypeWZ50A = 1;
inline constexpr int32_t kDeviceTypeWZ50C = 2;
inline constexpr int32_t kDeviceTypeWZ50D = 3;

bool IsWZ50VIDPID(int32_t vid, int32_t pid);
// The device type of a product ID (table above); 0 for any other.
int32_t GetDeviceTypeFromPID(int32_t pid);
// 1 or 2 for the WZ50C product IDs, else 0.
int32_t GetWZ50CRevisionFromPID(int32_t pid);

// The serial number of a unit by the rule above; false when its serial
// string has another length.
bool ReadUnitSerial(libusb_device_handle* handle, int32_t& serial);

// Lists the attached units this process does not have open, in the bus's
// enumeration order, at most kMaxListedUnits: their serial numbers (when
// `serials` is not null) and device types (when `types` is not null) from
// index 0, and their number in `*count`. Returns 0; -7 for a null count;
// -18 with a count of 0 when libusb cannot be initialised or the bus cannot
// be listed.
wzStatus GetSerialNumberList(int32_t* serials, int32_t* types, int32_t* count);

}  // namespace wz
