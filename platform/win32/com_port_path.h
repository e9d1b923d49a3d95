#pragma once

// Where a Win32 COM port name leads on this machine (the rule is stated in
// win32.h). Internal to the win32 layer.

#include <optional>
#include <string>
#include <string_view>

namespace win32_layer {

// The port number of "\\.\COM<n>": n written in decimal digits only, from 1 to
// INT_MAX. Anything else (another device, a sign, trailing text) is no COM port.
std::optional<int> ParseComPortName(std::string_view fileName);

// The port number of the DOS device name "COM<n>" (QueryDosDeviceA), as
// ParseComPortName reads the file name.
std::optional<int> ParseDosDeviceName(std::string_view deviceName);

// The serial device of COM port comPort (>= 1): the path a test attached to
// that number, otherwise the port's entry in the per-user COM port folder
// when there is one (even a link that leads nowhere), otherwise
// "/dev/ttyS<comPort-1>".
std::string ComPortDevicePath(int comPort);

// How a user knows the serial device at devicePath (from ComPortDevicePath):
// a link by its final target when that exists (a by-id link of an adapter as
// /dev/ttyUSB0), a link that leads nowhere by its target as written (what is
// missing), anything else by devicePath itself.
std::string DeviceNameForUser(const std::string& devicePath);

}  // namespace win32_layer
