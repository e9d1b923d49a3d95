#include "instrument/flash/flash_image_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace instrument {

namespace {

constexpr size_t kPage = FlashPageAccess::kPageBytes;
constexpr size_t kBlockPages = FlashPageAccess::kPagesPerBlock;
constexpr uint8_t kErased = 0xFF;

// The image as whole pages: its own bytes, and a padded copy of a partial
// last page when one is to be written.
class PagedImage {
 public:
  PagedImage(std::span<const uint8_t> image, bool padPartialPage)
      : image_(image), fullPages_(image.size() / kPage) {
    const size_t tail = image.size() % kPage;
    hasPaddedPage_ = padPartialPage && tail != 0;
    if (hasPaddedPage_) {
      lastPage_.fill(kErased);
      std::memcpy(lastPage_.data(), image.data() + fullPages_ * kPage, tail);
    }
  }

  size_t Pages() const { return fullPages_ + (hasPaddedPage_ ? 1 : 0); }

  const uint8_t* Page(size_t k) const {
    return k < fullPages_ ? image_.data() + kPage * k : lastPage_.data();
  }

  // Whether `count` pages from page `first` on read back as `readBack`.
  bool Matches(size_t first, size_t count, const uint8_t* readBack) const {
    for (size_t k = 0; k < count; ++k) {
      if (std::memcmp(readBack + kPage * k, Page(first + k), kPage) != 0) return false;
    }
    return true;
  }

 private:
  std::span<const uint8_t> image_;
  size_t fullPages_;
  bool hasPaddedPage_ = false;
  std::array<uint8_t, kPage> lastPage_{};
};

}  // namespace

int WriteBytesToFlash(FlashPageAccess& flash, std::span<const uint8_t> image, uint32_t startByte,
                      double& progress, const FlashWriteOptions& options) {
  const PagedImage paged(image, options.padPartialPage);
  const size_t pages = paged.Pages();
  if (pages == 0) return 0;
  // The page writes and the block checks (a last short block counts as one)
  // make up the whole of 1.0, so that progress ends at 1.0 for any size.
  const size_t blocks = (pages + kBlockPages - 1) / kBlockPages;
  const double step = 1.0 / static_cast<double>(pages + blocks);
  const uint32_t firstPage = startByte / kPage;

  for (size_t k = 0; k < pages; ++k) {
    const auto page = static_cast<uint32_t>(firstPage + k);
    if (options.printProgress) std::printf("Writing Page %d\n", static_cast<int>(page));
    const int written = flash.WritePage(page, paged.Page(k));
    if (written != 0) return written;
    progress += step;
  }

  std::vector<uint8_t> readBack(FlashPageAccess::kBlockBytes);
  for (size_t first = 0; first < pages; first += kBlockPages) {
    const auto page = static_cast<uint32_t>(firstPage + first);
    if (options.printProgress) std::printf("Verifying Page %d\n", static_cast<int>(page));
    const int read = flash.ReadBlock(page, readBack.data());
    if (read != 0) return read;
    if (!paged.Matches(first, std::min(kBlockPages, pages - first), readBack.data())) {
      return options.verifyFailedStatus;
    }
    progress += step;
  }
  return 0;
}

}  // namespace instrument
