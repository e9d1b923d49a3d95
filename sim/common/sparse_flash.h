#pragma once

// The serial NOR flash of a zr or yq unit, as its FX3 programs reach it:
// 64 MiB addressed in 1 KiB pages (a 16-bit page number), erased in sectors of
// 256 pages (256 KiB). Erased bytes read 0xFF; programming can only clear bits,
// as in NOR flash, so a page written twice without an erase between holds the
// AND of both writes. Storage is allocated per sector on first write, so a unit
// whose flash holds only its calibration image costs that image's size.
//
// Not thread-safe: its owner guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sim {

// Pages `first` .. `first + count - 1`, e.g. those a fault makes unreadable.
struct PageRange {
  std::size_t first = 0;
  std::size_t count = 0;
  bool Contains(std::size_t page) const { return page >= first && page - first < count; }
};

class SparseFlash {
 public:
  static constexpr std::size_t kPageBytes = 1024;
  static constexpr std::size_t kPagesPerSector = 256;
  static constexpr std::size_t kSectorBytes = kPageBytes * kPagesPerSector;
  static constexpr std::size_t kPageCount = 65536;
  static constexpr std::size_t kSectorCount = kPageCount / kPagesPerSector;

  // Copies pages `firstPage` onward into `dst` (whole pages). Pages past the
  // end of the flash read as erased.
  void Read(std::size_t firstPage, std::span<std::uint8_t> dst) const;

  // Programs one page: each byte becomes the AND of its old and new value.
  void Program(std::size_t page, std::span<const std::uint8_t, kPageBytes> bytes);

  // Erases the sector that holds `page`.
  void EraseSector(std::size_t page);

  // Stores `bytes` from flash byte `offset` on, replacing what was there: the
  // factory's image, not a write of the host. The range must lie inside the
  // flash.
  void Load(std::size_t offset, std::span<const std::uint8_t> bytes);

 private:
  using Sector = std::array<std::uint8_t, kSectorBytes>;
  Sector& WritableSector(std::size_t sector);

  std::vector<std::unique_ptr<Sector>> sectors_ = std::vector<std::unique_ptr<Sector>>(kSectorCount);
};

}  // namespace sim
