#pragma once

// The unit yqBootStrap takes over: one that waits in its boot program,
// started from a sound FX3 image.

struct libusb_device_handle;

namespace yq {

// An open handle (the caller's) to the first attached YQ70 that runs its
// boot program and that this process has not open, provided the file at
// `imagePath` is an FX3 image that passes its checksum; null otherwise
// (null path, missing or oversized file, bad image, no such unit). Lists the
// bus: blocks for a few ms per attached device.
libusb_device_handle* FindInitBootDevice(const char* imagePath);

}  // namespace yq
