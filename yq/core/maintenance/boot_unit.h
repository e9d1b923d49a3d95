#pragma once

// The one unit the boot exports hold in its boot program (handle 0), and the
// checks every boot export makes before it touches it. One maintenance thread
// is expected; the lock only keeps a stray second thread from tearing the
// pointer.

#include "yq/core/transport/device_interface.h"
#include "yq/core/yq_api.h"

namespace yq::boot {

// Holds `handle` (an open handle to a unit in its boot program): 0, or -1
// with the handle closed.
YqStatus Hold(libusb_device_handle* handle);
bool Holding();
// Presets and lets go of the held unit; false when none was held.
bool Release();

// The held unit after the common checks: none held -1, handle other than 0
// -4. `unit` is set only on 0.
YqStatus Checked(int handle, DeviceInterface*& unit);

}  // namespace yq::boot
