/*
 * Writes calibration values straight into a flash image held by the ByteImage base. The family
 * given to the constructor fixes the image size, the step count and, for tables both families
 * have, which of two offsets a setter uses. Setters turn their indices into an address, so an
 * index past its row lands in a neighbouring one. Flat() overwrites whole tables and therefore
 * comes before individual corrections; Sign() comes after the last change to bytes the checksum
 * covers.
 */
#include "sim/zr/cal_image_builder.h"

#include <cstring>

namespace sim::zr {
namespace {

// Byte offsets of the calibration images (ZR80 / ZR90).
constexpr size_t kDate = 0x40000;
constexpr size_t kVersionOffset = 0x40004;
constexpr size_t kTemps80 = 0x40008, kTemps90 = 0x402A0;
constexpr size_t kTbDac80 = 0x40034, kTbDac90 = 0x40008;
constexpr size_t kTbTime80 = 0x400B8, kTbTime90 = 0x40088;
constexpr size_t kTune80 = 0x402B8, kTune90 = 0x40288;
constexpr size_t kRough80 = 0x402CE, kRough90 = 0x402F8;
constexpr size_t kFlat80 = 0x404DC, kFlat90 = 0x40764;
constexpr size_t kRF80 = 0x4057C, kRF90 = 0x40804;
constexpr size_t kIFMag80 = 0x67D20, kIFMag90 = 0x9578C;
constexpr size_t kIFPhase80 = 0x105BB0, kIFPhase90 = 0x1E95AC;
constexpr size_t kIFGain80 = 0x1A3A40, kIFGain90 = 0x33D3CC;
constexpr size_t kChargePump80 = 0x2418D0;
constexpr size_t kPresel80 = 0x24899C, kPresel90 = 0x493490;
constexpr size_t kVCOBands80 = 1024;
constexpr size_t kGateBias90 = 0x402CC;
constexpr size_t kBand5_90 = 0x4911EC, kBand6A_90 = 0x4918B8, kBand6B_90 = 0x4926A4;
constexpr size_t kGateFallback90 = 0xA04, kVVA90 = 0xA08, kLOFTA90 = 0x113C, kLOFTB90 = 0x14CA;
constexpr size_t kIFOutA90 = 0x1858, kIFOutB90 = 0x18F8;
constexpr size_t kChecksum90 = 0x7FFFF8;

constexpr int kTemps = 11, kAttens = 7, kIFPoints = 28, kFilters = 11, kPreselPoints = 32;

}  // namespace

// The size comes from the parameter because the ByteImage base is initialized before zr90_ has its
// value.
CalImageBuilder::CalImageBuilder(CalFamily family)
    : ByteImage(family == CalFamily::ZR90 ? 8388608 : 4194304, 0xFF), zr90_(family == CalFamily::ZR90) {}

CalImageBuilder& CalImageBuilder::Flat() {
  const size_t steps = static_cast<size_t>(Steps());
  for (int t = 0; t < kTemps; ++t) Temperature(t, -44.0f + 11.0f * t);
  for (int t = 0; t < kTemps; ++t) FreqTuneOffset(t, 0);
  for (size_t s = 0; s < steps; ++s) PutU8(Offset(kRough80, kRough90) + s, 0);
  FillF32(Offset(kFlat80, kFlat90), 40, 0.0f);
  FillF32(Offset(kRF80, kRF90), kTemps * kAttens * steps, 0.0f);
  FillF32(Offset(kIFMag80, kIFMag90), kTemps * steps * kIFPoints, 1.0f);
  FillF32(Offset(kIFPhase80, kIFPhase90), kTemps * steps * kIFPoints, 0.0f);
  FillF32(Offset(kIFGain80, kIFGain90), kTemps * steps * kIFPoints, 1.0f);
  FillF32(Offset(kPresel80, kPresel90), kTemps * kFilters * kPreselPoints, 0.0f);
  if (zr90_) {
    for (int t = 0; t < kTemps; ++t) GateBias(t, -1.5f);
    GateBiasFallback(-1.5f);
    FillF32(kVVA90, 461, 25.0f);
    // One fill clears three adjacent tables, band 5 and the two 11 x 81 band 6 tables: 1740 + 3564
    // + 3564 = 8868 bytes, ending where the preselector table starts.
    std::memset(&bytes_[kBand5_90], 0, kPresel90 - kBand5_90);
  } else {
    // Entries are single bytes, so memset can write the value 3 directly.
    std::memset(&bytes_[kChargePump80], 3, 11 * 2625);
    // Four VCO cores of 256 ascending bands each, 3.3 .. 6.6 GHz overall.
    for (int c = 0; c < 4; ++c) {
      // Core 0 ends at 3300 + 3.2 * 255 = 4116, below core 1's start at 4125, so the bands ascend
      // across cores too.
      for (int j = 0; j < 256; ++j) PutF32(kVCOBands80 + 4 * (256 * c + j), 3300.0f + 825.0f * c + 3.2f * j);
    }
  }
  return *this;
}

CalImageBuilder& CalImageBuilder::Date(uint32_t seconds) {
  PutU32(kDate, seconds);
  return *this;
}
CalImageBuilder& CalImageBuilder::Version(uint32_t version) {
  PutU32(kVersionOffset, version);
  return *this;
}
CalImageBuilder& CalImageBuilder::Temperature(int t, float degC) {
  PutF32(Offset(kTemps80, kTemps90) + 4 * t, degC);
  return *this;
}
// DAC values and times sit in two parallel tables; the spacing of the offsets leaves room for 64
// entries, so k runs from 0 to 63.
CalImageBuilder& CalImageBuilder::TimebaseEntry(int k, uint16_t dac, uint64_t seconds) {
  PutU16(Offset(kTbDac80, kTbDac90) + 2 * k, dac);
  PutU64(Offset(kTbTime80, kTbTime90) + 8 * k, seconds);
  return *this;
}
CalImageBuilder& CalImageBuilder::FreqTuneOffset(int t, int16_t offset) {
  // The cast keeps the two's complement bits: -2 is stored as 0xFFFE.
  PutU16(Offset(kTune80, kTune90) + 2 * t, static_cast<uint16_t>(offset));
  return *this;
}
CalImageBuilder& CalImageBuilder::RoughGain(int step, uint8_t gain) {
  PutU8(Offset(kRough80, kRough90) + step, gain);
  return *this;
}
CalImageBuilder& CalImageBuilder::RFCorrection(int t, int attenRow, int step, float dB) {
  // Ordered by temperature, attenuation row, then step: on a ZR80, t 1, row 2, step 3 is float (7
  // + 2) * 525 + 3 = 4728, byte 18912 of the table.
  PutF32(Offset(kRF80, kRF90) + 4 * ((static_cast<size_t>(t) * kAttens + attenRow) * Steps() + step), dB);
  return *this;
}
CalImageBuilder& CalImageBuilder::IFPoint(int t, int step, int k, float ratio, float phaseRad, float gainDb) {
  // One byte index serves three tables of equal shape: on a ZR80, t 1, step 2, k 3 gives 4 * ((525
  // + 2) * 28 + 3) = 59036.
  const size_t index = 4 * ((static_cast<size_t>(t) * Steps() + step) * kIFPoints + k);
  PutF32(Offset(kIFMag80, kIFMag90) + index, ratio);
  PutF32(Offset(kIFPhase80, kIFPhase90) + index, phaseRad);
  PutF32(Offset(kIFGain80, kIFGain90) + index, gainDb);
  return *this;
}
CalImageBuilder& CalImageBuilder::Preselector(int t, int filter, int point, float dB) {
  PutF32(Offset(kPresel80, kPresel90) + 4 * ((static_cast<size_t>(t) * kFilters + filter) * kPreselPoints + point), dB);
  return *this;
}
CalImageBuilder& CalImageBuilder::Flatness(int point, float dB) {
  PutF32(Offset(kFlat80, kFlat90) + 4 * point, dB);
  return *this;
}
CalImageBuilder& CalImageBuilder::ChargePump(int t, int loIndex, uint8_t value) {
  PutU8(kChargePump80 + 2625 * static_cast<size_t>(t) + loIndex, value);
  return *this;
}
CalImageBuilder& CalImageBuilder::GateBias(int t, float volts) {
  PutF32(kGateBias90 + 4 * t, volts);
  return *this;
}
CalImageBuilder& CalImageBuilder::GateBiasFallback(float volts) {
  PutF32(kGateFallback90, volts);
  return *this;
}
CalImageBuilder& CalImageBuilder::LOFT(int index, int16_t a, int16_t b) {
  PutU16(kLOFTA90 + 2 * index, static_cast<uint16_t>(a));
  PutU16(kLOFTB90 + 2 * index, static_cast<uint16_t>(b));
  return *this;
}
CalImageBuilder& CalImageBuilder::IFOutput(int index, int32_t a, int32_t b) {
  PutU32(kIFOutA90 + 4 * index, static_cast<uint32_t>(a));
  PutU32(kIFOutB90 + 4 * index, static_cast<uint32_t>(b));
  return *this;
}
CalImageBuilder& CalImageBuilder::Band5Imbalance(int index, int32_t value) {
  PutU32(kBand5_90 + 4 * index, static_cast<uint32_t>(value));
  return *this;
}
CalImageBuilder& CalImageBuilder::Band6Imbalance(int t, int index, int32_t a, int32_t b) {
  // Rows hold 81 entries per temperature: t 2, index 5 is entry 167, byte 668 of either table.
  PutU32(kBand6A_90 + 4 * (81 * static_cast<size_t>(t) + index), static_cast<uint32_t>(a));
  PutU32(kBand6B_90 + 4 * (81 * static_cast<size_t>(t) + index), static_cast<uint32_t>(b));
  return *this;
}
CalImageBuilder& CalImageBuilder::Byte(size_t offset, uint8_t value) {
  PutU8(offset, value);
  return *this;
}

uint32_t CalImageBuilder::ZR90Checksum(const uint8_t* image) {
  // Sum of all u32 words with the checksum word and the 640-byte timebase
  // table read as all-ones, modulo 2^32.
  uint32_t sum = 0;
  for (size_t offset = 0; offset < 8388608; offset += 4) {
    uint32_t word = 0;
    // Builds the word from its highest byte down, so the result depends on neither the host's byte
    // order nor the buffer's alignment.
    for (int i = 3; i >= 0; --i) word = (word << 8) | image[offset + i];
    // The 640 bytes are 64 two-byte DAC values and 64 eight-byte times. Reading them as ones lets
    // timebase entries change without signing again, and storing the checksum does not alter its
    // own sum.
    if (offset == kChecksum90 || (offset >= kTbDac90 && offset < kTbDac90 + 640)) word = 0xFFFFFFFFu;
    sum += word;
  }
  return sum;
}

CalImageBuilder& CalImageBuilder::Sign() {
  PutU32(kChecksum90, ZR90Checksum(bytes_.data()));
  return *this;
}

}  // namespace sim::zr
