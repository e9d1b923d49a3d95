/*
 * Writes an image to flash in two passes: first page by page, then a read-back of whole blocks
 * compared with the image. The first non-zero status from the flash ends the call and is returned
 * as it is, while a mismatch gives the caller's verifyFailedStatus. The caller sets progress to
 * its starting value, since it is only added to here.
 */
#include "zr/core/shared/flash_image_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int WriteBytesToFlash(FlashPageAccess& flash, std::span<const uint8_t> image, uint32_t startByte,
                      double& progress, const FlashWriteOptions& options) {
  constexpr size_t kPage = FlashPageAccess::kPageBytes;
  constexpr size_t kBlockPages = FlashPageAccess::kPagesPerBlock;
  const size_t pages = image.size() / kPage;
  if (pages == 0) return 0;
  // n page writes and n / 32 block checks make up the whole of 1.0.
  const double step = 1.0 / (static_cast<double>(pages) * (1.0 / kBlockPages) + static_cast<double>(pages));
  const uint32_t firstPage = startByte / kPage;

  for (size_t k = 0; k < pages; ++k) {
    const auto page = static_cast<uint32_t>(firstPage + k);
    if (options.printProgress) std::printf("Writing Page %d\n", static_cast<int>(page));
    const int written = flash.WritePage(page, image.data() + kPage * k);
    if (written != 0) return written;
    progress += step;
  }

  std::vector<uint8_t> readBack(FlashPageAccess::kBlockBytes);
  for (size_t first = 0; first < pages; first += kBlockPages) {
    const auto page = static_cast<uint32_t>(firstPage + first);
    if (options.printProgress) std::printf("Verifying Page %d\n", static_cast<int>(page));
    const int read = flash.ReadBlock(page, readBack.data());
    if (read != 0) return read;
    // The last block may be only partly covered: with 40 pages in blocks of 32, the second
    // comparison takes 8 pages.
    const size_t compared = std::min(kBlockPages, pages - first) * kPage;
    if (std::memcmp(readBack.data(), image.data() + kPage * first, compared) != 0) {
      return options.verifyFailedStatus;
    }
    progress += step;
  }
  return 0;
}
