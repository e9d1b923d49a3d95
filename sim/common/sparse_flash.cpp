/*
 * Keeps the flash as a table of sector slots in which an empty slot stands for a wholly erased
 * sector. Read turns empty slots into 0xFF bytes. Program and Load reach their target through
 * WritableSector, which fills a slot on first use, and EraseSector empties it again. Program ANDs
 * into the stored bytes, while Load overwrites them.
 */
#include "sim/common/sparse_flash.h"

#include <algorithm>

#include "platform/assert/always_assert.h"

namespace sim {
namespace {

constexpr const char* kFlashSource = "sim_sparse_flash";
constexpr std::uint8_t kErased = 0xFF;

}  // namespace

void SparseFlash::Read(std::size_t firstPage, std::span<std::uint8_t> dst) const {
  ALWAYS_ASSERT(kFlashSource, dst.size() % kPageBytes == 0);
  for (std::size_t done = 0; done < dst.size(); done += kPageBytes) {
    const std::size_t page = firstPage + done / kPageBytes;
    const std::span<std::uint8_t> out = dst.subspan(done, kPageBytes);
    // The page is tested before sectors_ is indexed, so one past the end takes the erased branch.
    // Page 300 is page 44 of sector 1, byte 45056 there.
    const Sector* sector = page < kPageCount ? sectors_[page / kPagesPerSector].get() : nullptr;
    if (sector == nullptr) {
      std::fill(out.begin(), out.end(), kErased);
    } else {
      const auto from = sector->begin() + (page % kPagesPerSector) * kPageBytes;
      std::copy(from, from + kPageBytes, out.begin());
    }
  }
}

void SparseFlash::Program(std::size_t page, std::span<const std::uint8_t, kPageBytes> bytes) {
  ALWAYS_ASSERT(kFlashSource, page < kPageCount);
  Sector& sector = WritableSector(page / kPagesPerSector);
  std::uint8_t* cell = sector.data() + (page % kPagesPerSector) * kPageBytes;
  // 0xF0 and then 0x3C leave 0x30.
  for (std::size_t i = 0; i < kPageBytes; ++i) cell[i] &= bytes[i];
}

void SparseFlash::EraseSector(std::size_t page) {
  ALWAYS_ASSERT(kFlashSource, page < kPageCount);
  sectors_[page / kPagesPerSector].reset();
}

void SparseFlash::Load(std::size_t offset, std::span<const std::uint8_t> bytes) {
  // The offset is tested first so that the subtraction cannot wrap around.
  ALWAYS_ASSERT(kFlashSource, offset <= kPageCount * kPageBytes &&
                             bytes.size() <= kPageCount * kPageBytes - offset);
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t at = offset + done;
    // Each pass ends at the sector's end or the input's: 10 bytes at offset 262140 put 4 in sector
    // 0 and 6 in sector 1.
    const std::size_t inSector = std::min(kSectorBytes - at % kSectorBytes, bytes.size() - done);
    Sector& sector = WritableSector(at / kSectorBytes);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), inSector,
                sector.begin() + static_cast<std::ptrdiff_t>(at % kSectorBytes));
    done += inSector;
  }
}

SparseFlash::Sector& SparseFlash::WritableSector(std::size_t sector) {
  std::unique_ptr<Sector>& slot = sectors_[sector];
  if (!slot) {
    slot = std::make_unique<Sector>();
    // make_unique zeroes the array; without this fill, Program's AND could never store a set bit.
    slot->fill(kErased);
  }
  return *slot;
}

}  // namespace sim
