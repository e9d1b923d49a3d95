#pragma once

// The USB chip's own boot loader. A unit whose flash holds no boot program
// (new, or erased by maintenance) comes up in the loader of its USB chip,
// which shows the chip's identity instead of the maker's and accepts a
// program into the chip's RAM over vendor requests on endpoint 0:
//   OUT 0x40, request 0xA0, wValue/wIndex = the low/high 16 bits of the RAM
//   address, up to kFx3LoaderChunkBytes of data: write them there;
//   the same request with no data: start the program at that address.
// Started from a YQ70 boot image, the unit leaves the bus and comes back
// with its boot program. Each call blocks for its control requests (each
// bounded by kFx3LoaderTimeoutMs); no lock.

#include <cstdint>

#include "instrument/flash/flash_image.h"

struct libusb_device_handle;

namespace yq {

// The identity the chip's loader shows on the bus.
inline constexpr uint16_t kFx3LoaderVendorId = 0x04B4;
inline constexpr uint16_t kFx3LoaderProductId = 0x00F3;
// The most data the loader takes in one request.
inline constexpr int kFx3LoaderChunkBytes = 4096;
inline constexpr unsigned kFx3LoaderTimeoutMs = 1000;

// True when the handle's device is a chip waiting in its loader.
bool IsFx3ChipLoader(libusb_device_handle* handle);

// The first attached chip loader, opened (the caller closes it with
// CloseUSBDevice); null when there is none.
libusb_device_handle* OpenFx3ChipLoader();

// Writes every section of `program` into the chip's RAM, in order and in
// pieces of at most kFx3LoaderChunkBytes, then starts it at its entry
// point. False, without the start, when a write is refused or moves fewer
// bytes than asked. The start request's own result is not consulted: the
// chip may leave the bus while it answers, so the caller looks for the
// started program on the bus instead.
bool LoadFx3Program(libusb_device_handle* handle, const instrument::Fx3BootProgram& program);

}  // namespace yq
