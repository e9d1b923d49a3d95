#include "yq/core/transport/unit_flash_writer.h"

#include "yq/core/transport/device_interface.h"
#include "instrument/flash/flash_image_writer.h"

namespace yq {
namespace {

constexpr uint64_t kFlashPages = 65536;

// The unit's flash pages as the shared writer reaches them.
class UnitFlashPages final : public instrument::FlashPageAccess {
 public:
  explicit UnitFlashPages(DeviceInterface& dev) : dev_(dev) {}

  int WritePage(uint32_t page, const uint8_t* data) override {
    return dev_.WriteFlashPage(static_cast<uint16_t>(page), data);
  }
  int ReadBlock(uint32_t page, uint8_t* dst) override {
    return dev_.ReadFlashPage(static_cast<uint16_t>(page), dst);
  }

 private:
  DeviceInterface& dev_;
};

constexpr instrument::FlashWriteOptions kWriteOptions{yqFlashErr, true, true};

}  // namespace

int WriteBytesToFlash(DeviceInterface* dev, std::span<const uint8_t> image, int byteAddress, double& progress) {
  if (dev == nullptr) return yqDeviceNotFoundErr;
  const uint64_t firstPage = static_cast<uint64_t>(byteAddress) / instrument::FlashPageAccess::kPageBytes;
  const uint64_t pages = (image.size() + instrument::FlashPageAccess::kPageBytes - 1) / instrument::FlashPageAccess::kPageBytes;
  // Page numbers are 16 bits on the wire: a page past the end would wrap
  // round onto the boot sector.
  if (byteAddress < 0 || firstPage + pages > kFlashPages) return yqInvalidParameterErr;
  UnitFlashPages flash(*dev);
  return instrument::WriteBytesToFlash(flash, image, static_cast<uint32_t>(byteAddress), progress, kWriteOptions);
}

}  // namespace yq
