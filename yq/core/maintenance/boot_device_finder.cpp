#include "yq/core/maintenance/boot_device_finder.h"

#include <cstdint>
#include <vector>

#include "yq/core/transport/usb_discovery.h"
#include "instrument/flash/flash_image.h"
#include "instrument/flash/flash_image_file.h"
#include "instrument/transport/usb_device.h"

namespace yq {
namespace {

// A unit is started only from an image it would accept: a bad one must not
// pass for a bootstrap.
bool IsBootableImage(const char* imagePath) {
  std::vector<uint8_t> image = GetFileContents(imagePath, kFx3ImageBytes);
  return !image.empty() && image.size() <= kFx3ImageBytes && UpdateCheckSumImg(image, true);
}

}  // namespace

libusb_device_handle* FindInitBootDevice(const char* imagePath) {
  if (!IsBootableImage(imagePath)) return nullptr;
  for (const YQBootState& unit : GetAllDevices()) {
    if (unit.isRun) continue;
    libusb_device_handle* usb = GetUSBDeviceHandleBySerial(unit.serial);
    if (usb == nullptr) continue;
    // It may have changed program since the bus was listed.
    if (IsUSBBootDevice(usb)) return usb;
    CloseUSBDevice(usb);
  }
  return nullptr;
}

}  // namespace yq
