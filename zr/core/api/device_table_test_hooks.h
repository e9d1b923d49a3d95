#pragma once

// Test-only: never called by library code and not exported from any shared
// library.

#include <memory>

namespace zr {

class Device;

// Puts device into the lowest free slot, as a successful open does; returns
// its handle, or -1 when the table is full.
int InstallDeviceForTesting(std::unique_ptr<Device> device);

}  // namespace zr
