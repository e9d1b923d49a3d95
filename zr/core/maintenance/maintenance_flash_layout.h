#pragma once

// Flash layout of the zr units as the maintenance functions write it: the USB
// models through their FX3 program, the networked units through their
// maintenance port, both in 1 KiB pages erased in blocks of 256 pages.
// Erasing a block clears every page of it; programming a page only clears
// bits, so a page is written once after its block was erased.

#include <array>
#include <cstddef>
#include <cstdint>

#include "zr/core/calibration/cal_data.h"

namespace zr {

inline constexpr uint32_t kPageBytes = 1024;
inline constexpr uint32_t kBlockPages = 256;

// FX3 firmware: the boot sector of the USB models; two erase blocks (pages 0
// and 256) on the networked units, whose 256 KiB image is written from page 0.
inline constexpr uint32_t kFx3FirstPage = 0;
inline constexpr uint32_t kFx3SecondBlockPage = 256;

// The calibration image starts at byte 1 MiB; its first page also holds the
// pretest data, and word 0 of it is the unit's serial number.
inline constexpr uint32_t kCalibrationStartByte = 1048576;
inline constexpr uint32_t kCalibrationFirstPage = kCalibrationStartByte / kPageBytes;
inline constexpr size_t kPretestBytes = 5120;

// LO calibration data, inside the image's first erase block.
inline constexpr uint32_t kLODataFirstPage = 1025;
inline constexpr uint32_t kLODataPages = 255;
// The ZR80 HMC enable flag (word 0 = 1), within the LO data pages.
inline constexpr uint32_t kHMCEnablePage = 1029;

// The calibration clear erases from the image's second erase block on, the
// block that starts with the timebase table (image offset 0x40000).
inline constexpr uint32_t kCalibrationClearFirstPage =
    kCalibrationFirstPage + static_cast<uint32_t>(kCorrectionsOffset / kPageBytes);

// The FPGA image: 16 MiB from byte 16 MiB, erased as 64 blocks.
inline constexpr uint32_t kFPGAStartByte = 16777216;
inline constexpr uint32_t kFPGAFirstPage = kFPGAStartByte / kPageBytes;
inline constexpr int kFPGABlocks = 64;

// The run sector of the USB models; on the networked units the same page holds
// the MAC record, and the next block the network record.
inline constexpr uint32_t kRunSectorPage = 49152;
inline constexpr uint32_t kMACRecordPage = kRunSectorPage;
inline constexpr uint32_t kNetworkRecordPage = kRunSectorPage + kBlockPages;

// The calibration image of a family, and the erase blocks its clear takes.
inline constexpr size_t CalibrationImageBytes(bool zr90) {
  return zr90 ? kZR90ImageSize : kZR80ImageSize;
}
inline constexpr int CalibrationClearBlocks(bool zr90) { return zr90 ? 31 : 15; }

// A page that is erased (0xFF) but for word 0, which holds `first`: the HMC
// enable flag and the head of the MAC record.
inline std::array<uint8_t, kPageBytes> FlagPage(uint32_t first) {
  std::array<uint8_t, kPageBytes> page;
  page.fill(0xFF);
  for (int i = 0; i < 4; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(first >> (8 * i));
  return page;
}

}  // namespace zr
