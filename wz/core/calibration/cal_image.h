#pragma once

// The factory calibration image a WZ50 keeps in its flash from 64 KiB page 8
// on: a 256-byte header (int32 serial number at 0, u16 firmware version at
// 10) and the model's correction tables, all little-endian, floats and
// doubles in IEEE-754. Erased flash reads 0xFF, so an erased float is a NaN
// and an erased 16-bit word 0xFFFF.
//
// These helpers read the header and the WZ50D's integrity fields; the
// correction classes parse the tables.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wz {

inline constexpr int kFirstFlashPage = 8;
inline constexpr size_t kFlashPageBytes = 0x10000;

// Host buffers and flash pages read at open, and the images' sizes.
inline constexpr int kPages50A = 8;
inline constexpr int kPages50CD = 12;
inline constexpr size_t kImageSize50A = 398384;
inline constexpr size_t kImageSize50C = 603472;
inline constexpr size_t kImageSize50D = 676268;

inline constexpr size_t kHeaderBytes = 256;

// WZ50D fields in front of and behind the tables.
inline constexpr size_t kTuningWordsOffset50D = 256;
inline constexpr int kTuningWordSlots = 256;
inline constexpr size_t kCoreBandBiasOffset50D = 768;
inline constexpr int kCoreBandBiasWords = 201;
inline constexpr size_t kRoughGainBOffset50D = 1480;
inline constexpr int kRoughGainPoints = 310;
inline constexpr size_t kChecksumOffset50D = 676264;

// Every one of `len` bytes reads erased; true for len <= 0.
bool IsFlashBlank(const uint8_t* bytes, int len);

// The header's first 8 bytes are erased: the unit was never programmed.
inline bool HeaderIsBlank(const uint8_t* image) { return IsFlashBlank(image, 8); }
int32_t HeaderSerial(const uint8_t* image);
uint32_t HeaderFirmware(const uint8_t* image);

// WZ50D: calibration tables present (rough-gain table B written), core band
// bias present (none of its words erased), and the stored checksum equal to
// the wrapping sum of the words from the core band bias up to it. The
// tuning words in front are outside the sum: they are added after the
// factory calibration.
bool CalDataExists50D(const uint8_t* image);
bool CoreBandBiasExists50D(const uint8_t* image);
bool ChecksumMatches50D(const uint8_t* image);
void CoreBandBias50D(const uint8_t* image, uint16_t* table);

// Little-endian arrays of the image into host values. The library runs on
// little-endian hosts only (checked at compile time), so these are copies.
void LoadFloats(const uint8_t* at, float* dst, size_t count);
void LoadDoubles(const uint8_t* at, double* dst, size_t count);
double LoadDouble(const uint8_t* at);

// The wrapping 32-bit sum of `count` little-endian words; 0 for count <= 0.
uint32_t CheckSum(const uint8_t* words, int count);

}  // namespace wz
