#pragma once

// Finding YQ70 units on USB. A unit carries the maker's vendor ID and product
// ID 12 in both of its FX3 programs and says which one runs in its product
// string: exactly "YQ70 Boot" for the boot program (flash access), exactly
// "YQ70" for the run program (measurement); any further character makes it
// neither. It is named by its serial number string, valid only at exactly 8
// characters, read as a decimal number.
//
// Every function lists the bus afresh (instrument/transport/usb_bus.h: libusb is
// initialised on first use, failures give an empty result): each attached
// device is opened in turn and closed again, so a call blocks for a few ms per
// device. Thread-safe.
//
// The yq transport lives in namespace yq: the zr library's transport has
// functions and a DeviceInterface of the same names.

#include <vector>

struct libusb_device_handle;

namespace yq {

inline constexpr int kYQ70ProductId = 12;

// The model of a unit; the YQ70 is the only one.
enum DeviceType : int {
  yqDeviceTypeYQ70 = 0,
};

// One unit found by GetAllDevices.
struct BootState {
  int serial;
  bool isRun;  // runs its run program (else its boot program)
  DeviceType type;
};

// True when the unit carries the maker's vendor ID and `productID`; false for
// a null handle.
bool IsValidVantrelUSBDevice(libusb_device_handle* handle, int productID);
// True when the unit carries the maker's vendor ID and one of `productIDs`,
// or any product ID when the list is empty.
bool IsValidVantrelUSBDevice(libusb_device_handle* handle, const std::vector<int>& productIDs);

// True when the product string names one of the YQ70's programs; then `isRun`
// and `type` are set. False for a null handle, an empty, unreadable or
// foreign string.
bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, DeviceType& type);
bool IsUSBBootDevice(libusb_device_handle* handle);
bool IsUSBRunDevice(libusb_device_handle* handle);

// An open handle to the first YQ70 (vendor and product ID, whichever program)
// whose serial number is `serial`, whether or not this process has it open;
// null when there is none. The caller owns the handle (CloseUSBDevice).
libusb_device_handle* GetUSBDeviceHandleBySerial(int serial);

// The serial numbers of the attached units with the maker's vendor ID and one
// of `productIDs` (any, for an empty list) and a valid serial number, in bus
// order, except those this process has open.
std::vector<int> GetAvailableDeviceSerialNumbers(const std::vector<int>& productIDs);

// Every attached unit that runs one of the YQ70's programs and has a valid
// serial number, in bus order, except those this process has open. The
// product string decides; vendor and product ID are not tested.
std::vector<BootState> GetAllDevices();

}  // namespace yq
