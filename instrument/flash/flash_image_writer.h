#pragma once

// Writing an image into a unit's flash page by page, then reading it back in
// 32-page blocks and comparing. Each library reaches its unit's flash its own
// way (a measuring transport, a maintenance port), so the writer works through
// FlashPageAccess; the pages and blocks are those of the FX3 boot program:
// 1024-byte pages, read back 32 at a time.
//
// Runs on the caller's thread and blocks for the whole image (a 16 MiB FPGA
// image is 16384 page writes).

#include <cstddef>
#include <cstdint>
#include <span>

namespace instrument {

class FlashPageAccess {
 public:
  static constexpr size_t kPageBytes = 1024;
  static constexpr size_t kPagesPerBlock = 32;
  static constexpr size_t kBlockBytes = kPageBytes * kPagesPerBlock;

  virtual ~FlashPageAccess() = default;
  // Programs `page` from kPageBytes of `data`: 0, or the library's negative
  // status.
  virtual int WritePage(uint32_t page, const uint8_t* data) = 0;
  // Reads pages page .. page + 31 into kBlockBytes of `dst`: 0, or the
  // library's negative status (dst then holds nothing to rely on).
  virtual int ReadBlock(uint32_t page, uint8_t* dst) = 0;
};

struct FlashWriteOptions {
  // Returned when the read-back differs from the image (-1001 zr, -101 yq).
  int verifyFailedStatus = -1;
  // Prints "Writing Page %d\n" before every page and "Verifying Page %d\n"
  // before every block on standard output.
  bool printProgress = true;
  // An image that ends inside a page: false drops that partial page (the zr
  // library's writers); true writes it filled up with 0xFF, the value of erased
  // flash, so that no byte of the image is lost.
  bool padPartialPage = false;
};

// Writes the 1024-byte pages of `image` from flash byte `startByte` (page
// startByte / 1024) on, then verifies them; a partial last page as
// options.padPartialPage says. `progress` rises by 1.0 in all: one step per
// page written and per block verified. Returns 0 (also when there is no page
// to write); the status of the first failed page write or block read, which
// ends the write there (earlier pages stay written); or
// options.verifyFailedStatus at the first block that reads back different. A
// last block of fewer than 32 pages is compared over its own pages only.
int WriteBytesToFlash(FlashPageAccess& flash, std::span<const uint8_t> image, uint32_t startByte,
                      double& progress, const FlashWriteOptions& options);

}  // namespace instrument
