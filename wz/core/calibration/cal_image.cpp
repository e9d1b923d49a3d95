/*
 * Decodes the raw bytes of a calibration image: header fields, tests for erased flash, the
 * checksum and bulk copies into host arrays. The functions keep no state and don't know the
 * image's size, so the caller must first make sure that the buffer reaches the highest offset
 * read. Loading a table runs neither the erased tests nor the checksum; callers ask for those
 * separately.
 */
#include "wz/core/calibration/cal_image.h"

#include <bit>

#include "instrument/base/little_endian.h"

static_assert(std::endian::native == std::endian::little,
              "calibration images are copied into host floats as they stand");

namespace wz {

bool IsFlashBlank(const uint8_t* bytes, int len) {
  for (int i = 0; i < len; ++i) {
    if (bytes[i] != 0xFF) return false;
  }
  return true;
}

int32_t HeaderSerial(const uint8_t* image) { return static_cast<int32_t>(instrument::LoadLE32(image)); }

uint32_t HeaderFirmware(const uint8_t* image) { return instrument::LoadLE16(image + 10); }

bool CalDataExists50D(const uint8_t* image) {
  return !IsFlashBlank(image + kRoughGainBOffset50D, kRoughGainPoints);
}

bool CoreBandBiasExists50D(const uint8_t* image) {
  for (int i = 0; i < kCoreBandBiasWords; ++i) {
    // A single erased word fails the table, whereas IsFlashBlank needs every byte erased.
    if (instrument::LoadLE16(image + kCoreBandBiasOffset50D + 2 * static_cast<size_t>(i)) == 0xFFFF) return false;
  }
  return true;
}

bool ChecksumMatches50D(const uint8_t* image) {
  // (676264 - 768) / 4 = 168874 words; the stored sum lies just behind them and isn't added to
  // itself.
  constexpr int kWords = static_cast<int>((kChecksumOffset50D - kCoreBandBiasOffset50D) / 4);
  return CheckSum(image + kCoreBandBiasOffset50D, kWords) == instrument::LoadLE32(image + kChecksumOffset50D);
}

void CoreBandBias50D(const uint8_t* image, uint16_t* table) {
  for (int i = 0; i < kCoreBandBiasWords; ++i) {
    table[i] = instrument::LoadLE16(image + kCoreBandBiasOffset50D + 2 * static_cast<size_t>(i));
  }
}

// memcpy accepts any alignment of `at`.
void LoadFloats(const uint8_t* at, float* dst, size_t count) { std::memcpy(dst, at, count * sizeof(float)); }

void LoadDoubles(const uint8_t* at, double* dst, size_t count) {
  std::memcpy(dst, at, count * sizeof(double));
}

double LoadDouble(const uint8_t* at) {
  double value = 0.0;
  LoadDoubles(at, &value, 1);
  return value;
}

uint32_t CheckSum(const uint8_t* words, int count) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += instrument::LoadLE32(words + 4 * static_cast<size_t>(i));
  return sum;
}

}  // namespace wz
