#pragma once

// The factory calibration images of the two generator models, byte for byte
// as the unit's flash holds them (little-endian, no padding between fields):
// the library reads them from flash pages, caches them in files and hands
// them to maintenance clients unchanged. The static_asserts below pin every
// offset.
//
// Tables run [temperature slot][RF step][...], the first index slowest. An
// image is 1.5 MiB (QRA50) or 5 MiB (QRA80): always allocate it on the heap.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dsp/types.h"

namespace qra {

static_assert(std::endian::native == std::endian::little,
              "the images are used in place, in the unit's byte order");

constexpr int kTempSlots = 6;
constexpr int QRA50_RF_STEPS = 309;
constexpr int QRA80_RF_STEPS = 1010;
constexpr int QRA50_RF_CONFIGS = 40;
// Baseband points: point k lies at −25 MHz + k × 1.5625 MHz from the carrier.
constexpr int kBasebandPoints = 33;
constexpr int kAttenSettings = 16;  // QRA80 attenuator index 0 … 15
constexpr int kDacTableEntries = 512;
constexpr uint16_t kDacFreeEntry = 0xFFFF;

// The image lies in consecutive 1024-byte flash pages from page 512 on; an
// erased page 512 (all 0xFF) means the unit was never calibrated.
constexpr int kCalFlashFirstPage = 512;
constexpr int kFlashPageBytes = 1024;

struct Qra50CalData {
  // The defaults: uncalibrated (date 0), flat, balanced and without offset,
  // the unused area erased, the timebase at its nominal setting.
  Qra50CalData() { LoadDefaults(); }
  void LoadDefaults();

  uint32_t date;  // 0: not calibrated; larger is newer (unsigned)
  float temperature[kTempSlots];  // °C of each slot
  float amplitude[kTempSlots][QRA50_RF_STEPS][QRA50_RF_CONFIGS];  // dBm at base scale
  Cplx32f iqOffset[kTempSlots][QRA50_RF_STEPS];                    // DAC codes
  float amplitudeFlatness[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];  // linear
  float spareTable[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];         // never read
  float imbalanceAmplitude[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];  // I/Q ratio
  float imbalancePhase[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];      // radians
  uint8_t unused[281426];
  uint16_t dacCountsPerPpm;  // timebase DAC counts per ppm
  uint16_t dacTable[kDacTableEntries];  // append-only log of DAC settings
};

struct Qra80CalData {
  // The defaults as Qra50CalData's, with checksum and padding 0 (so an
  // uncalibrated image never passes the checksum by chance).
  Qra80CalData() : checksum(0), padding{0, 0} { LoadDefaults(); }
  // Writes the defaults; checksum and padding keep their values.
  void LoadDefaults();

  // Sum of the words this checksum covers: the date, the temperatures and
  // every table up to the end of imbalancePhase.
  uint32_t ComputeChecksum() const;
  bool ChecksumValid() const { return ComputeChecksum() == checksum; }

  uint32_t checksum;
  uint32_t date;
  float temperature[kTempSlots];
  float amplitude[kTempSlots][QRA80_RF_STEPS][QRA50_RF_CONFIGS];
  Cplx32f iqOffset[kTempSlots][QRA80_RF_STEPS];
  Cplx32f iqOffsetByAtten[QRA80_RF_STEPS][kAttenSettings];  // added per attenuator index
  float amplitudeFlatness[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float spareTable[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float imbalanceAmplitude[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float imbalancePhase[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  uint8_t unused[894780];
  uint16_t dacCountsPerPpm;
  uint16_t dacTable[kDacTableEntries];
  uint8_t padding[2];
};

static_assert(sizeof(Qra50CalData) == 0x180000);
static_assert(offsetof(Qra50CalData, temperature) == 4);
static_assert(offsetof(Qra50CalData, amplitude) == 28);
static_assert(offsetof(Qra50CalData, iqOffset) == 296668);
static_assert(offsetof(Qra50CalData, amplitudeFlatness) == 311500);
static_assert(offsetof(Qra50CalData, spareTable) == 556228);
static_assert(offsetof(Qra50CalData, imbalanceAmplitude) == 800956);
static_assert(offsetof(Qra50CalData, imbalancePhase) == 1045684);
static_assert(offsetof(Qra50CalData, unused) == 1290412);
static_assert(offsetof(Qra50CalData, dacCountsPerPpm) == 0x17FBFE);
static_assert(offsetof(Qra50CalData, dacTable) == 0x17FC00);

static_assert(sizeof(Qra80CalData) == 0x500000);
static_assert(offsetof(Qra80CalData, date) == 4);
static_assert(offsetof(Qra80CalData, temperature) == 8);
static_assert(offsetof(Qra80CalData, amplitude) == 32);
static_assert(offsetof(Qra80CalData, iqOffset) == 969632);
static_assert(offsetof(Qra80CalData, iqOffsetByAtten) == 1018112);
static_assert(offsetof(Qra80CalData, amplitudeFlatness) == 1147392);
static_assert(offsetof(Qra80CalData, spareTable) == 1947312);
static_assert(offsetof(Qra80CalData, imbalanceAmplitude) == 2747232);
static_assert(offsetof(Qra80CalData, imbalancePhase) == 3547152);
static_assert(offsetof(Qra80CalData, unused) == 4347072);
static_assert(offsetof(Qra80CalData, dacCountsPerPpm) == 0x4FFBFC);
static_assert(offsetof(Qra80CalData, dacTable) == 0x4FFBFE);
static_assert(offsetof(Qra80CalData, padding) == 5242878);

// The images are copied and stored as bytes.
static_assert(std::is_trivially_copyable_v<Qra50CalData> && std::is_trivially_copyable_v<Qra80CalData>);

}  // namespace qra
