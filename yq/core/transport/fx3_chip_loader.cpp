/*
 * Recognises a chip waiting in its loader by vendor and product ID and loads a program into it.
 * LoadFx3Program passes the sections in turn to WriteSection, which cuts each into control
 * requests, and sends the start request only once all are written. The handle stays open
 * throughout.
 */
#include "yq/core/transport/fx3_chip_loader.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>

#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"

namespace yq {

namespace {

constexpr uint8_t kLoaderVendorOut = 0x40;
constexpr uint8_t kLoadRequest = 0xA0;

int SendLoadRequest(libusb_device_handle* handle, uint32_t address, const uint8_t* bytes, int length) {
  // libusb does not write through the data pointer of an OUT request.
  return libusb_control_transfer(handle, kLoaderVendorOut, kLoadRequest, static_cast<uint16_t>(address & 0xFFFF),
                                 static_cast<uint16_t>(address >> 16), const_cast<uint8_t*>(bytes),
                                 static_cast<uint16_t>(length), kFx3LoaderTimeoutMs);
}

bool WriteSection(libusb_device_handle* handle, const instrument::Fx3Section& section) {
  // An empty section skips the loop and counts as written; no request may go out for it, since one
  // without data means start.
  size_t done = 0;
  while (done < section.bytes.size()) {
    // A 10000-byte section goes out as 4096, 4096 and 1808 bytes, at offsets 0, 4096 and 8192.
    const int length = static_cast<int>(std::min<size_t>(section.bytes.size() - done, kFx3LoaderChunkBytes));
    const auto address = static_cast<uint32_t>(section.address + done);
    // libusb errors are negative, so this comparison catches them along with short writes.
    if (SendLoadRequest(handle, address, section.bytes.data() + done, length) != length) return false;
    done += static_cast<size_t>(length);
  }
  return true;
}

}  // namespace

bool IsFx3ChipLoader(libusb_device_handle* handle) {
  return instrument::GetVID(handle) == kFx3LoaderVendorId && instrument::GetPID(handle) == kFx3LoaderProductId;
}

libusb_device_handle* OpenFx3ChipLoader() { return instrument::VisitAttachedDevices(IsFx3ChipLoader); }

bool LoadFx3Program(libusb_device_handle* handle, const instrument::Fx3BootProgram& program) {
  if (handle == nullptr) return false;
  for (const instrument::Fx3Section& section : program.sections) {
    if (!WriteSection(handle, section)) return false;
  }
  SendLoadRequest(handle, program.entry, nullptr, 0);
  return true;
}

}  // namespace yq
