// FX3 firmware images as a maintenance tool reads them from a file: whatever
// the bytes, the checks stay inside the image, and an image whose serial
// number was written passes its own checksum afterwards.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assert/always_assert.h"
#include "instrument/flash/flash_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  std::uint16_t version = 0;
  static_cast<void>(instrument::GetBootVersionFromFile(image, version));
  static_cast<void>(instrument::UpdateCheckSumImg(image, true));
  if (instrument::UpdateImgSerial(image, 12345678)) {
    ALWAYS_ASSERT("zr_flash_images", instrument::UpdateCheckSumImg(image, true));
  }
  return 0;
}
