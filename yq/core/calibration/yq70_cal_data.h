#pragma once

// The YQ70 calibration image, byte for byte as the unit keeps it in flash and
// the library in its cache file: 2 MiB, little-endian, organised around 7
// temperature slots (nominally -30 .. 60 degrees C, 15 apart; each slot stores
// the temperature it was actually measured at) and 490 LO steps of the
// 30.72 MHz sweep grid (step s is record s - 1).
//
// Unprogrammed flash reads 0xFF: a calibration date with all bits set marks
// an image without calibration, and slot temperatures of 0xFF bytes are not
// numbers. Bytes no table covers are kept and copied unchanged.
//
// The image is large: allocate it on the heap, never on a thread's stack.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "yq/core/yq_api.h"

static_assert(std::endian::native == std::endian::little, "the image is read in place as little-endian fields");

namespace yq::cal {

constexpr int kSlots = 7;
constexpr int kAttenRows = 7;  // attenuator index 0..6
constexpr int kSteps = 490;
constexpr int kIFPoints = 13;
constexpr int kChannels = 4000;  // LO channels of the 3.84 MHz I/Q grid
constexpr int kTuningEntries = 64;
constexpr uint16_t kTuningListEnd = 0xFFFF;
constexpr uint32_t kMagic = 0xF0000000;
constexpr uint64_t kNoCalibration = 0xFFFFFFFFFFFFFFFFull;
constexpr int32_t kErasedTempRange = -1;
constexpr size_t kImageSize = YQ70_CAL_DATA_SIZE;

}  // namespace yq::cal

struct YQ70CalData {
  uint32_t magic;  // yq::cal::kMagic
  uint32_t version;  // 1: the checksum covers the tables
  uint8_t reserved0[8];
  uint64_t calDate;  // seconds since 1970; yq::cal::kNoCalibration = none
  int32_t tempRangeCode;
  uint32_t checksum;
  uint16_t tuningValues[yq::cal::kTuningEntries];  // timebase DAC values in the order added
  uint64_t tuningDates[yq::cal::kTuningEntries];   // seconds since 1970, same index
  int16_t freqTuneOffset[yq::cal::kSlots];         // timebase DAC counts per slot
  uint8_t reserved1[2];
  float slotTemperatures[yq::cal::kSlots];  // degrees C
  uint8_t roughGain[yq::cal::kSteps];
  uint8_t reserved2[2];
  float rfCorrection[yq::cal::kSlots][yq::cal::kAttenRows][yq::cal::kSteps];  // dB
  float ifPowerRatio[yq::cal::kSlots][yq::cal::kSteps][yq::cal::kIFPoints];   // I/Q power ratio, linear
  float ifPhase[yq::cal::kSlots][yq::cal::kSteps][yq::cal::kIFPoints];        // I/Q phase, radians
  float ifAmplitude[yq::cal::kSlots][yq::cal::kSteps][yq::cal::kIFPoints];    // dB
  float channelPowerRatio[yq::cal::kSlots][yq::cal::kChannels];               // linear
  float channelPhase[yq::cal::kSlots][yq::cal::kChannels];                    // radians
  uint8_t reserved3[yq::cal::kImageSize - 856328];
};

#define YQ70CAL_AT(field, offset) static_assert(offsetof(YQ70CalData, field) == (offset), #field " misplaced")
static_assert(sizeof(YQ70CalData) == yq::cal::kImageSize);
YQ70CAL_AT(version, 4);
YQ70CAL_AT(calDate, 16);
YQ70CAL_AT(tempRangeCode, 24);
YQ70CAL_AT(checksum, 28);
YQ70CAL_AT(tuningValues, 32);
YQ70CAL_AT(tuningDates, 160);
YQ70CAL_AT(freqTuneOffset, 672);
YQ70CAL_AT(slotTemperatures, 688);
YQ70CAL_AT(roughGain, 716);
YQ70CAL_AT(rfCorrection, 1208);
YQ70CAL_AT(ifPowerRatio, 97248);
YQ70CAL_AT(ifPhase, 275608);
YQ70CAL_AT(ifAmplitude, 453968);
YQ70CAL_AT(channelPowerRatio, 632328);
YQ70CAL_AT(channelPhase, 744328);
YQ70CAL_AT(reserved3, 856328);
#undef YQ70CAL_AT

// Operations on an image. They keep no state and never read outside the image.
namespace yq::cal {

// -30 + 15 x index degrees C, index clamped to 0..6.
double TempFromIndex(int index);

// The newest of the calibration date and the dates of the tuning values
// before the list's end mark (all 64 when there is none).
uint64_t NewestDate(const YQ70CalData& image);

bool HasCorrections(const YQ70CalData& image);

// The last tuning value before the end mark, with its date. False, outputs
// untouched, when the list is empty.
bool NewestTuningValue(const YQ70CalData& image, uint16_t& value, uint64_t& date);

// The range code as a YqTempRange: the erased code reads as yqTempRangeNotSet,
// 0..2 as themselves, anything else as yqTempRangeUnknown.
YqTempRange TempRange(const YQ70CalData& image);

// The checksum a version-1 image carries: the wrapping sum of the image's
// 32-bit words from byte 672 (the tuning offsets) to the end. The header and
// the tuning-value list stay outside, so that tuning values can be added in
// the field without signing the image again.
uint32_t ComputeChecksum(const YQ70CalData& image);

// The image's integrity check: the magic word, and a checksum that matches for
// version 1 and is 0 for any other version.
bool IsValidImage(const YQ70CalData& image);

// Whether the tables whose values reach results unguarded (RF corrections,
// slot temperatures) hold values a unit can have: false when one holds NaN,
// an infinity or a value far outside any calibration (a damaged flash, file
// or transfer, checksum or not), whatever the date says. Corrections that
// fail count as absent (yq70_cal_plausibility.cpp).
bool HasPlausibleTables(const YQ70CalData& image);

// Marks the image as holding no calibration (its date erased), so that every
// reader takes the neutral corrections; the tables stay as they were.
void DropCorrections(YQ70CalData& image);

// The neutral image: all 0xFF, then zero tuning offsets, rough gain 4, 0 dB RF
// corrections, IF records of power ratio 1, phase 0 and 0 dB, channel records
// of power ratio 1 and phase 0.
void BuildNeutralImage(YQ70CalData& image);

// Copies slot src to slot dst (RF, IF and channel tables) and sets dst's
// temperature from src's, 15 degrees C per slot. False, image untouched, for
// a slot outside 0..6.
bool PropagateSlot(YQ70CalData& image, int src, int dst);

}  // namespace yq::cal
