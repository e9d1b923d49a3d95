#pragma once

// Where each model keeps what in its flash: 1024-byte pages, erased by
// sectors of 256 pages. The FX3 firmware takes sectors 0 and 1 on both
// models; the calibration image starts at page 512 and runs to page 2047
// (QRA50) or 5631 (QRA80); the VCO table follows in the next sector.

namespace qra {

constexpr int kFlashPageBytes = 1024;
constexpr int kFlashPagesPerSector = 256;
constexpr int kFx3FirstSector = 0;
constexpr int kFx3LastSector = 1;
constexpr int kCalFirstSector = 2;

struct FlashMap {
  int calLastSector;  // the image's last sector
  int calLastPage;    // the image's last page
  int vcoTablePage;   // two pages: this and the next
};

constexpr FlashMap kFlashMapQra50{7, 2047, 2048};
constexpr FlashMap kFlashMapQra80{21, 5631, 5632};

constexpr const FlashMap& FlashMapOf(bool qra80) { return qra80 ? kFlashMapQra80 : kFlashMapQra50; }

}  // namespace qra
