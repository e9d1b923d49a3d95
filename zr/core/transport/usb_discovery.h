#pragma once

// Finding zr units on USB. A unit runs one of two FX3 programs and says which
// in its product string: the boot program ("ZR80A Boot", "ZR80B Boot",
// "ZR90B Boot"), which can program the flash and load the FPGA, or the run
// program ("ZR80A", "ZR80B", "ZR90B"), which measures. The product string, not
// the product ID, decides whether a unit is ours: any other string (a trailing
// blank included) makes it foreign. A unit is named by its serial number
// string, valid only at exactly 8 characters.
//
// The networked models (ZR80C, ZR90C) show a USB maintenance port instead,
// recognised by vendor and product ID alone.
//
// Every function lists the bus afresh (usb_bus.h): it opens each device in
// turn, so it blocks for a few ms per attached device. Thread-safe.

#include <cstdint>
#include <vector>

#include "instrument/transport/usb_device.h"
#include "zr/core/zr_api.h"

namespace zr {

// One unit found by GetAllDevices.
struct BootState {
  int32_t serialNumber;
  bool isRun;  // runs its run program (else its boot program)
  ZrDeviceType deviceType;
};

// True when the unit's product string is one of the six texts; then `isRun`
// and `type` (ZR80A, ZR80B or ZR90B) are set. False for a null handle, an
// unreadable or foreign string.
bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, ZrDeviceType& type);
bool IsUSBBootDevice(libusb_device_handle* handle);
bool IsUSBRunDevice(libusb_device_handle* handle);

// The zr library's names of the shared serial-number and preset helpers.
inline bool GetSerialNumberOfCyUSBDevice(libusb_device_handle* handle, int& serial) {
  return instrument::GetSerialNumberOfUSBDevice(handle, serial);
}

bool IsValidVID(int vid);
// Product IDs of the USB models: 4 ZR80A, 6 ZR80B, 10 ZR90B.
bool IsValidPID(int pid);

// An open handle to the first unit with a valid product string whose serial
// number is `serial`, whether or not this process has it open; null when
// there is none. The caller owns the handle (CloseUSBDevice).
libusb_device_handle* GetUSBDeviceHandleBySerial(int serial);

// As GetUSBDeviceHandleBySerial, for the maintenance port of a networked
// unit (product ID 9 or 11); its product string is not consulted.
libusb_device_handle* GetZR80CUSBDeviceBySerial(int serial);

// Every unit with a valid product string and serial number that this process
// does not have open, in the bus's enumeration order. Empty without USB.
std::vector<BootState> GetAllDevices();

// The serial numbers of every networked unit's maintenance port, open or not,
// in enumeration order.
std::vector<int> GetAllZR80CUSBDevices();

// Sends the preset request to the unit with this serial number and closes it
// again: 0, or -2 when no such unit is attached. Does not wait for the unit
// to come back.
ZrStatus PresetDeviceBySerial(int serial);

}  // namespace zr
