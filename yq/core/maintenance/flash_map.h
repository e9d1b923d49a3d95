#pragma once

// Where a YQ70 keeps its programs and calibration in flash, in 1 KiB pages;
// an erase clears the 256-page block that starts at the page it names.

#include <array>
#include <cstdint>

namespace yq::flashmap {

inline constexpr uint32_t kPageBytes = 1024;
inline constexpr uint32_t kBlockPages = 256;

inline constexpr uint32_t kBootSectorPage = 0;
inline constexpr uint32_t kRunSectorPage = 49152;
inline constexpr uint32_t kFPGAFirstPage = 1024;
inline constexpr uint32_t kCalibrationFirstPage = 4096;
// The FPGA program and the calibration image take eight blocks (2 MiB) each.
inline constexpr int kAreaBlocks = 8;
inline constexpr uint32_t kAreaBytes = kAreaBlocks * kBlockPages * kPageBytes;

inline constexpr std::array<uint32_t, kAreaBlocks> AreaBlocks(uint32_t firstPage) {
  std::array<uint32_t, kAreaBlocks> blocks{};
  for (int k = 0; k < kAreaBlocks; ++k) blocks[static_cast<size_t>(k)] = firstPage + kBlockPages * static_cast<uint32_t>(k);
  return blocks;
}

}  // namespace yq::flashmap
