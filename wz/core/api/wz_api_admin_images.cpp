// Whole images in and out of the flash: the full flash and the calibration
// image read back, the FX3 boot image and the calibration image written.
// The writers do not erase: a service sequence erases with wzAdminClearFlash
// first, since programming only clears bits.

#include <algorithm>
#include <cstring>
#include <vector>

#include "wz/core/api/wz_api_admin.h"
#include "wz/core/calibration/cal_image.h"
#include "wz/core/transport/usb_discovery.h"

using wz::WithQuietDevice;

namespace {

constexpr uint32_t kWritePageBytes = 256;
constexpr uint32_t kFx3FirstWritePage = 0;
constexpr uint32_t kFx3MaxWritePages = 1024;
constexpr uint32_t kCalFirstWritePage = 2048;
constexpr uint32_t kCalMaxWritePages = 4096;
constexpr size_t kFullFlashBytes = 0x140000;

// Writes `len` bytes of `image` to 256-byte pages first, first + 1, ...; the
// last page's tail past the data is 0xFF, which leaves those bytes erased.
// Each page looks the device number up again, so that a close from another
// thread ends the write (-1) instead of writing through a device that is
// gone; a failed page write ends it with -14.
wzStatus WritePages(int32_t device, const uint8_t* image, uint32_t len, uint32_t pages, uint32_t first) {
  std::vector<uint8_t> padded(static_cast<size_t>(pages) * kWritePageBytes, 0xFF);
  std::copy_n(image, len, padded.begin());
  for (uint32_t i = 0; i < pages; ++i) {
    wz::Device* d = wz::Devices().At(device);
    if (d == nullptr) return wzDeviceNotOpenErr;
    if (!d->WriteFlashPage(first + i, padded.data() + static_cast<size_t>(i) * kWritePageBytes)) {
      return wzDeviceConnectionErr;
    }
  }
  return wzNoError;
}

uint32_t PagesFor(uint32_t len) { return (len + kWritePageBytes - 1) / kWritePageBytes; }

}  // namespace

int32_t wzCalGetCalDataSize(int32_t type) {
  switch (type) {
    case wz::kDeviceTypeWZ50A: return static_cast<int32_t>(wz::kImageSize50A);
    case wz::kDeviceTypeWZ50C: return static_cast<int32_t>(wz::kImageSize50C);
    case wz::kDeviceTypeWZ50D: return static_cast<int32_t>(wz::kImageSize50D);
    default: return 0;
  }
}

bool wzCalDoesCBBExist(const uint8_t* image) { return image != nullptr && wz::CoreBandBiasExists50D(image); }

bool wzCalDoesCalDataExist(const uint8_t* image) { return image != nullptr && wz::CalDataExists50D(image); }

wzStatus wzAdminReadFullFlash(int32_t device, uint8_t* dst) {
  return WithQuietDevice(device, dst != nullptr, [&](wz::Device& d) {
    std::vector<uint8_t> flash;
    if (!d.ReadFullFlash(flash)) return wzDeviceConnectionErr;
    std::memcpy(dst, flash.data(), kFullFlashBytes);
    return wzNoError;
  });
}

wzStatus wzAdminReadCalData(int32_t device, uint8_t* dst, int32_t* size) {
  return WithQuietDevice(device, dst != nullptr && size != nullptr, [&](wz::Device& d) {
    std::vector<uint8_t> image;
    if (!d.ReadCalData(image)) return wzDeviceConnectionErr;
    const int32_t n = wzCalGetCalDataSize(d.GetDeviceType());
    if (n <= 0 || image.size() < static_cast<size_t>(n)) return wzInvalidFileSizeErr;
    std::memcpy(dst, image.data(), static_cast<size_t>(n));
    // The header is the unit's own (serial number, firmware version): the
    // image handed out carries the tables alone.
    std::memset(dst, 0xFF, wz::kHeaderBytes);
    *size = n;
    return wzNoError;
  });
}

wzStatus wzAdminWriteFX3(int32_t device, const uint8_t* image, int32_t len) {
  return WithQuietDevice(device, image != nullptr, [&](wz::Device&) {
    if (len < 0) return wzInvalidParameterErr;
    const uint32_t pages = PagesFor(static_cast<uint32_t>(len));
    if (pages > kFx3MaxWritePages) return wzNotSupportedErr;
    return WritePages(device, image, static_cast<uint32_t>(len), pages, kFx3FirstWritePage);
  });
}

wzStatus wzAdminWriteCalData(int32_t device, const uint8_t* image, int32_t len) {
  return WithQuietDevice(device, image != nullptr, [&](wz::Device& d) {
    if (len <= 0 || len != wzCalGetCalDataSize(d.GetDeviceType())) return wzInvalidFileSizeErr;
    const uint32_t pages = PagesFor(static_cast<uint32_t>(len));
    if (pages > kCalMaxWritePages) return wzInvalidFileSizeErr;
    return WritePages(device, image, static_cast<uint32_t>(len), pages, kCalFirstWritePage);
  });
}

