#pragma once

// Test-only: never called by library code and not exported from the shared
// library. Lets a test make the device table throw, as it would if the
// system ran out of memory or could not take a lock, to show that no
// exception leaves an export.

namespace jd {

// From the next call on, every open, close and look-up of a device slot
// first calls fault(), which may throw; null ends it.
void SetDeviceTableFaultForTesting(void (*fault)());

}  // namespace jd
