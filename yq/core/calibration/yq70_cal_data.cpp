/*
 * Reads, checks and edits a calibration image in place. Erased flash drives much of the logic: an
 * all-ones date means no calibration, and an all-ones tuning value ends the list. The queries rely
 * on those marks, and BuildNeutralImage produces them by filling with 0xFF before it writes the
 * neutral tables.
 */
#include "yq/core/calibration/yq70_cal_data.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "instrument/base/little_endian.h"

namespace yq::cal {
namespace {

constexpr double kFirstSlotCelsius = -30.0;
constexpr double kSlotSpacingCelsius = 15.0;
constexpr uint8_t kNeutralRoughGain = 4;
constexpr size_t kChecksumStart = offsetof(YQ70CalData, freqTuneOffset);

// Entries of the tuning-value list in use: those before the end mark.
int TuningEntriesInUse(const YQ70CalData& image) {
  // Without an end mark std::find returns the array's end, so the count is 64 and stays in bounds.
  const auto* end = std::find(std::begin(image.tuningValues), std::end(image.tuningValues), kTuningListEnd);
  return static_cast<int>(end - std::begin(image.tuningValues));
}

// Row is deduced as everything below the slot dimension, for rfCorrection float[7][490], so one
// memcpy moves the whole slot of 13720 bytes.
template <typename Row>
void CopySlot(Row* table, int src, int dst) {
  std::memcpy(&table[dst], &table[src], sizeof(Row));
}

// Table must deduce as the full array type, since sizeof gives the number of floats to fill across
// all dimensions.
template <typename Table>
void FillTable(Table& table, float value) {
  std::fill_n(reinterpret_cast<float*>(&table), sizeof(Table) / sizeof(float), value);
}

}  // namespace

double TempFromIndex(int index) {
  return kFirstSlotCelsius + kSlotSpacingCelsius * std::clamp(index, 0, kSlots - 1);
}

// An erased calDate is the largest uint64_t, so it wins over every tuning date and kNoCalibration
// is returned.
uint64_t NewestDate(const YQ70CalData& image) {
  const int used = TuningEntriesInUse(image);
  uint64_t newest = image.calDate;
  for (int k = 0; k < used; ++k) newest = std::max(newest, image.tuningDates[k]);
  return newest;
}

bool HasCorrections(const YQ70CalData& image) { return image.calDate != kNoCalibration; }

void DropCorrections(YQ70CalData& image) { image.calDate = kNoCalibration; }

bool NewestTuningValue(const YQ70CalData& image, uint16_t& value, uint64_t& date) {
  const int used = TuningEntriesInUse(image);
  if (used == 0) return false;
  // Picks by position, not by date: the list is kept in the order added.
  value = image.tuningValues[used - 1];
  date = image.tuningDates[used - 1];
  return true;
}

YqTempRange TempRange(const YQ70CalData& image) {
  switch (image.tempRangeCode) {
    case kErasedTempRange:
      return yqTempRangeNotSet;
    case 0:
    case 1:
    case 2:
      return static_cast<YqTempRange>(image.tempRangeCode);
    default:
      return yqTempRangeUnknown;
  }
}

uint32_t ComputeChecksum(const YQ70CalData& image) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&image);
  uint32_t sum = 0;
  for (size_t at = kChecksumStart; at < kImageSize; at += 4) sum += instrument::LoadLE32(bytes + at);
  return sum;
}

bool IsValidImage(const YQ70CalData& image) {
  if (image.magic != kMagic) return false;
  const uint32_t expected = image.version == 1 ? ComputeChecksum(image) : 0;
  return image.checksum == expected;
}

void BuildNeutralImage(YQ70CalData& image) {
  // Has to come first, as it overwrites every field. Whatever is not refilled below stays erased,
  // so the image has no calibration date, no tuning values and no valid magic.
  std::memset(&image, 0xFF, sizeof(image));
  std::fill(std::begin(image.freqTuneOffset), std::end(image.freqTuneOffset), int16_t{0});
  std::fill(std::begin(image.roughGain), std::end(image.roughGain), kNeutralRoughGain);
  FillTable(image.rfCorrection, 0.0f);
  FillTable(image.ifPowerRatio, 1.0f);
  FillTable(image.ifPhase, 0.0f);
  FillTable(image.ifAmplitude, 0.0f);
  FillTable(image.channelPowerRatio, 1.0f);
  FillTable(image.channelPhase, 0.0f);
}

bool PropagateSlot(YQ70CalData& image, int src, int dst) {
  if (src < 0 || src >= kSlots || dst < 0 || dst >= kSlots) return false;
  // Shifts by the nominal spacing from the temperature src holds: src 2 at 1.5 degrees copied to
  // dst 4 gives 31.5.
  image.slotTemperatures[dst] =
      image.slotTemperatures[src] + static_cast<float>((dst - src) * kSlotSpacingCelsius);
  CopySlot(image.rfCorrection, src, dst);
  CopySlot(image.ifPowerRatio, src, dst);
  CopySlot(image.ifPhase, src, dst);
  CopySlot(image.ifAmplitude, src, dst);
  CopySlot(image.channelPowerRatio, src, dst);
  CopySlot(image.channelPhase, src, dst);
  return true;
}

}  // namespace yq::cal
