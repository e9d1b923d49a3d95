#pragma once

// Writing an image into a YQ70's flash through its DeviceInterface, page by
// page, then reading it back 32 pages at a time and comparing
// (instrument/flash/flash_image_writer.h). Prints "Writing Page %d\n" and
// "Verifying Page %d\n" on standard output as it goes. Blocks for the whole
// image (16 ms per page written).

#include <cstdint>
#include <span>

namespace yq {

class DeviceInterface;

// Writes `image` from flash byte `byteAddress` (page byteAddress / 1024) on;
// an image that ends inside a page has that page filled up with 0xFF, the
// value of erased flash. `progress` rises by 1.0 over the whole write and
// check. Returns 0; the status of the first page write or read that failed,
// which ends the write there; -101 (yqFlashErr) when the flash reads back
// different; -1 for a null `dev`; -2 when the image would reach past the last
// page (65535) or the address is negative.
int WriteBytesToFlash(DeviceInterface* dev, std::span<const uint8_t> image, int byteAddress, double& progress);

}  // namespace yq
