/*
 * Gives both models' calibration images neutral defaults and sums the QRA80 image for its
 * checksum. One template fills the fields the models share; the QRA80 then clears its extra offset
 * table. Ratios become 1, offsets and phases 0, so lookups correct nothing.
 */
#include "qra/core/calibration/cal_images.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qra {

namespace {

// Nominal timebase: the DAC setting and slope of an uncalibrated unit.
constexpr uint16_t kDefaultDacSetting = 42654;
constexpr uint16_t kDefaultDacCountsPerPpm = 4196;

// The words 1 … 1086767: bytes 4 up to the unused area.
constexpr size_t kChecksumFirstByte = 4;
constexpr size_t kChecksumEndByte = offsetof(Qra80CalData, unused);

template <typename Table>
void Fill(Table& table, float value) {
  // Table is deduced as the whole array, so sizeof covers all three dimensions.
  float* first = &table[0][0][0];
  std::fill(first, first + sizeof(table) / sizeof(float), value);
}

template <typename Image>
void LoadCommonDefaults(Image& image) {
  image.date = 0;
  std::fill(std::begin(image.temperature), std::end(image.temperature), 0.0f);
  Fill(image.amplitude, 0.0f);
  std::memset(image.iqOffset, 0, sizeof(image.iqOffset));
  Fill(image.amplitudeFlatness, 1.0f);
  Fill(image.spareTable, 0.0f);
  Fill(image.imbalanceAmplitude, 1.0f);
  Fill(image.imbalancePhase, 0.0f);
  std::memset(image.unused, 0xFF, sizeof(image.unused));
  image.dacCountsPerPpm = kDefaultDacCountsPerPpm;
  image.dacTable[0] = kDefaultDacSetting;
  // The current setting is the entry before the first free one, here 42654.
  std::fill(std::begin(image.dacTable) + 1, std::end(image.dacTable), kDacFreeEntry);
}

}  // namespace

void Qra50CalData::LoadDefaults() { LoadCommonDefaults(*this); }

void Qra80CalData::LoadDefaults() {
  LoadCommonDefaults(*this);
  std::memset(iqOffsetByAtten, 0, sizeof(iqOffsetByAtten));
}

uint32_t Qra80CalData::ComputeChecksum() const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(this);
  uint32_t sum = 0;
  // The DAC log lies past the end, so appending to it leaves the sum unchanged.
  for (size_t i = kChecksumFirstByte; i < kChecksumEndByte; i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    sum += word;
  }
  return sum;
}

}  // namespace qra
