#pragma once

// The unit yqBootStrap takes over: one that waits in its USB chip's own boot
// loader (yq/core/transport/fx3_chip_loader.h), started here from an FX3
// boot image, so that it comes back as a YQ70 in its boot program.

struct libusb_device_handle;

namespace yq {

// When the file at `imagePath` is an FX3 image that passes its checksum and
// a chip waits in its loader, loads the image into it and starts it, then
// waits (up to about 5 s) for a YQ70 in its boot program that was not on
// the bus before, and returns it opened (the caller's handle). Null
// otherwise: null path, missing or oversized file, bad image, no chip
// loader, a refused load, or no unit coming back. A YQ70 already running a
// program is never taken.
libusb_device_handle* FindInitBootDevice(const char* imagePath);

}  // namespace yq
