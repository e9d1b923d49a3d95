#pragma once

// Helpers on one open libusb device handle, shared by the USB device
// libraries. A null handle is answered without touching libusb.
//
// Each may block for a few ms on a control request to the unit (descriptor
// and string reads, the preset request); none takes a lock.

#include <cstdint>
#include <string>

struct libusb_device_handle;

namespace instrument {

// The maker's USB vendor ID, carried by every unit of every family.
inline constexpr uint16_t kMakerVendorId = 0x3A7C;

// idVendor and idProduct of the device descriptor; 0 for a null handle.
int GetVID(libusb_device_handle* handle);
int GetPID(libusb_device_handle* handle);

// iProduct and iSerialNumber as ASCII (libusb replaces other characters by
// '?'), at most 255 characters. Empty for a null handle, a device without the
// string or a failed read.
std::string GetProductString(libusb_device_handle* handle);
std::string GetSerialString(libusb_device_handle* handle);

// A serial number string is valid only when it is exactly 8 characters long;
// its value is then the decimal number that atoi reads from it. True and
// `serial` set only in that case; otherwise `serial` is left as it was.
bool GetSerialNumberOfUSBDevice(libusb_device_handle* handle, int& serial);
// True when the unit has a valid serial number string that reads as `serial`.
bool HasSerialNumber(libusb_device_handle* handle, int serial);

// The vendor request OUT (0x40, 0xE0, value 0, index 0, no data, 1000 ms)
// that makes a unit leave its program and come back on the bus, some seconds
// later, with its boot program. The unit drops off the bus while answering,
// so the request's own result says nothing and is not consulted: always true.
// Callers wait 3000 ms before they look for the unit again.
bool PresetUSBDevice(libusb_device_handle* handle);

// Interface 0, which a unit's bulk endpoints belong to. libusb's result: 0
// or a negative libusb_error. LIBUSB_ERROR_BUSY, another program holds it,
// is also noted for the open's status text (units/open_refusal.h).
int ClaimUSBInterface(libusb_device_handle* handle);
int ReleaseUSBInterface(libusb_device_handle* handle);

// Closes the handle (null: nothing). Every transfer on it must have ended.
void CloseUSBDevice(libusb_device_handle* handle);

}  // namespace instrument
