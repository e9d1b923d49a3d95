/*
 * Writes each calibration field straight to its byte offset in the buffer of its ByteImage base,
 * which starts out as all 0xFF. The setters return the builder, so calls chain, and a later call
 * overwrites what an earlier one wrote. Flat therefore belongs before the setters that change
 * single entries. Sign belongs after them, because the stored checksum covers the tables and goes
 * stale when one of them changes.
 */
#include "sim/yq/cal_image_builder.h"

namespace sim::yq {
namespace {

// Byte offsets of the image's fields.
constexpr size_t kMagic = 0;
constexpr size_t kVersion = 4;
constexpr size_t kDate = 16;
constexpr size_t kTempRange = 24;
constexpr size_t kChecksum = 28;
constexpr size_t kTuningValues = 32;
constexpr size_t kTuningDates = 160;
constexpr size_t kTuneOffsets = 672;
constexpr size_t kSlotTemps = 688;
constexpr size_t kRoughGain = 716;
constexpr size_t kRF = 1208;
constexpr size_t kIFRatio = 97248;
constexpr size_t kIFPhase = 275608;
constexpr size_t kIFAmplitude = 453968;
constexpr size_t kChannelRatio = 632328;
constexpr size_t kChannelPhase = 744328;
// Bytes below this offset, the header and the tuning-value list, stay out of the sum. The checksum
// word at 28 can thus be stored without changing the sum it holds.
constexpr size_t kChecksumFrom = 672;

constexpr int kAttens = 7;
constexpr uint32_t kMagicWord = 0xF0000000;

// Byte offset within one IF table; the ratio, phase and amplitude tables share this shape. Steps
// count from 1: slot 1, step 2, k 3 is record 491 and value 491 * 13 + 3 = 6386, so offset 25544.
size_t IFRecord(int slot, int step, int k) {
  const auto record = static_cast<size_t>(slot) * CalImageBuilder::kSteps + static_cast<size_t>(step - 1);
  return 4 * (record * CalImageBuilder::kIFPoints + static_cast<size_t>(k));
}

}  // namespace

CalImageBuilder::CalImageBuilder() : ByteImage(kImageSize, 0xFF) {}

CalImageBuilder& CalImageBuilder::Flat(uint8_t roughGain) {
  Magic(kMagicWord).TempRangeCode(0);
  for (int s = 0; s < kSlots; ++s) SlotTemperature(s, -30.0f + 15.0f * s).FreqTuneOffset(s, 0);
  for (int step = 1; step <= kSteps; ++step) RoughGain(step, roughGain);
  const size_t ifValues = static_cast<size_t>(kSlots) * kSteps * kIFPoints;
  const size_t channelValues = static_cast<size_t>(kSlots) * kChannels;
  FillF32(kRF, static_cast<size_t>(kSlots) * kAttens * kSteps, 0.0f);
  FillF32(kIFRatio, ifValues, 1.0f);
  FillF32(kIFPhase, ifValues, 0.0f);
  FillF32(kIFAmplitude, ifValues, 0.0f);
  FillF32(kChannelRatio, channelValues, 1.0f);
  FillF32(kChannelPhase, channelValues, 0.0f);
  return *this;
}

CalImageBuilder& CalImageBuilder::Magic(uint32_t magic) {
  PutU32(kMagic, magic);
  return *this;
}

CalImageBuilder& CalImageBuilder::Version(uint32_t version) {
  PutU32(kVersion, version);
  return *this;
}

CalImageBuilder& CalImageBuilder::Date(uint64_t secondsSince1970) {
  PutU64(kDate, secondsSince1970);
  return *this;
}

CalImageBuilder& CalImageBuilder::TempRangeCode(int32_t code) {
  PutU32(kTempRange, static_cast<uint32_t>(code));
  return *this;
}

CalImageBuilder& CalImageBuilder::Checksum(uint32_t checksum) {
  PutU32(kChecksum, checksum);
  return *this;
}

CalImageBuilder& CalImageBuilder::TuningValue(int k, uint16_t value, uint64_t secondsSince1970) {
  // Values and dates are parallel arrays: k = 63 writes at 158 and 664, and its date ends at 672,
  // where the tuning offsets begin.
  PutU16(kTuningValues + 2 * static_cast<size_t>(k), value);
  PutU64(kTuningDates + 8 * static_cast<size_t>(k), secondsSince1970);
  return *this;
}

CalImageBuilder& CalImageBuilder::FreqTuneOffset(int slot, int16_t offset) {
  // The cast keeps the bit pattern: -1 is stored as FF FF, the same bytes as an erased entry.
  PutU16(kTuneOffsets + 2 * static_cast<size_t>(slot), static_cast<uint16_t>(offset));
  return *this;
}

CalImageBuilder& CalImageBuilder::SlotTemperature(int slot, float celsius) {
  PutF32(kSlotTemps + 4 * static_cast<size_t>(slot), celsius);
  return *this;
}

CalImageBuilder& CalImageBuilder::RoughGain(int step, uint8_t gain) {
  // Step 1 is the table's first byte, at 716, and step 490 its last, at 1205.
  bytes_.at(kRoughGain + static_cast<size_t>(step - 1)) = gain;
  return *this;
}

CalImageBuilder& CalImageBuilder::RFCorrection(int slot, int atten, int step, float db) {
  // Slot varies slowest and step fastest: slot 1, atten 2, step 3 gives (1 * 7 + 2) * 490 + 2 =
  // 4412, at byte offset 18856.
  const size_t index = (static_cast<size_t>(slot) * kAttens + static_cast<size_t>(atten)) * kSteps +
                       static_cast<size_t>(step - 1);
  PutF32(kRF + 4 * index, db);
  return *this;
}

CalImageBuilder& CalImageBuilder::IFPoint(int slot, int step, int k, float powerRatio, float phaseRad,
                                          float ampDb) {
  const size_t at = IFRecord(slot, step, k);
  PutF32(kIFRatio + at, powerRatio);
  PutF32(kIFPhase + at, phaseRad);
  PutF32(kIFAmplitude + at, ampDb);
  return *this;
}

CalImageBuilder& CalImageBuilder::Channel(int slot, int c, float powerRatio, float phaseRad) {
  const size_t at = 4 * (static_cast<size_t>(slot) * kChannels + static_cast<size_t>(c));
  PutF32(kChannelRatio + at, powerRatio);
  PutF32(kChannelPhase + at, phaseRad);
  return *this;
}

// The version lies outside the summed range, so only a later write at offset 672 or above calls
// for signing again.
CalImageBuilder& CalImageBuilder::Sign() {
  Version(1);
  return Checksum(ComputeChecksum(bytes_.data()));
}

CalImageBuilder& CalImageBuilder::Byte(size_t offset, uint8_t value) {
  bytes_.at(offset) = value;
  return *this;
}

// Adds little-endian words modulo 2^32 up to the end of the image. Erased space after the tables
// counts too: each 0xFFFFFFFF word lowers the sum by 1.
uint32_t CalImageBuilder::ComputeChecksum(const uint8_t* image) {
  uint32_t sum = 0;
  for (size_t at = kChecksumFrom; at < kImageSize; at += 4) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(image[at + i]) << (8 * i);
    sum += word;
  }
  return sum;
}

}  // namespace sim::yq
