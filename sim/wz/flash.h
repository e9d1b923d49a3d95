#pragma once

// The unit's NOR flash: read in 64 KiB pages, programmed in 256-byte pages,
// erased as a whole. Programming clears bits only (a page must be erased to
// be written again), as the real part does. Erased bytes read 0xFF.
//
// Bytes 0 .. 0x3FFFF hold the FX3 boot image, 0x80000 on the calibration
// image. Not thread-safe: the unit guards it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::wz {

inline constexpr std::size_t kFlashReadPageBytes = 0x10000;
inline constexpr std::size_t kFlashWritePageBytes = 256;
// Read pages 0..48 exist; the calibration image starts at page 8.
inline constexpr std::size_t kFlashReadPages = 49;
inline constexpr std::size_t kCalibrationFlashOffset = 0x80000;

class Flash {
 public:
  Flash();

  // Writes `bytes` at `offset` as the factory did (no erase needed).
  void Load(std::size_t offset, std::span<const std::uint8_t> bytes);
  // A 64 KiB page; pages beyond the part read as erased.
  std::vector<std::uint8_t> ReadPage(std::size_t page) const;
  // ANDs `bytes` into 256-byte page `page`; a page beyond the part is ignored.
  void Program(std::size_t page, std::span<const std::uint8_t, kFlashWritePageBytes> bytes);
  void Erase();

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sim::wz
