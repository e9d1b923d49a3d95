#pragma once

// The serial device behind a COM port or an open port, named for a user (the
// port layer's naming: /dev/ttyUSB0, not the COM port's link to it), so that a
// status text can tell which of several adapters failed.

#include "platform/win32/win32.h"

#include <string>

namespace jd {

// The device COM port comPort leads to; empty when comPort names no port.
std::string ComPortDeviceName(int comPort);

// The device port (from CreateFileA) opened; empty when the port layer has no
// name for it.
std::string OpenPortDeviceName(HANDLE port);

}  // namespace jd
