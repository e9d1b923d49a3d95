/*
 * Writes calibration images field by field at fixed byte offsets. LayoutOf() picks the offsets for
 * the model, the setters work out an entry's place from its indexes, and the Put and Fill helpers
 * store it. An image starts erased and Defaults() overwrites whole tables, so it goes first, then
 * the setters for single values, and on a QRA80 Sign() last. Callers keep the indexes within the
 * table sizes.
 */
#include "sim/qra/cal_image_builder.h"

namespace sim::qra {
namespace {

// Byte offsets of the two images.
struct Layout {
  size_t size;
  size_t date, temperature, amplitude, iqOffset, iqOffsetByAtten;
  size_t flatness, spare, imbalanceAmplitude, imbalancePhase, unused;
  size_t dacCountsPerPpm, dacTable;
};

// The tables from date to unused lie back to back, so each offset follows from the one before: 28
// + 6 slots * 309 steps * 40 configs * 4 bytes = 296668. iqOffsetByAtten is 0 because this model
// has no such table.
constexpr Layout kQra50 = {0x180000, 0,       4,       28,      296668,  0,
                           311500,   556228,  800956,  1045684, 1290412, 0x17FBFE, 0x17FC00};
// Bytes 0 to 3 hold the checksum, so the date starts at 4.
constexpr Layout kQra80 = {0x500000, 4,       8,       32,      969632,  1018112,
                           1147392,  1947312, 2747232, 3547152, 4347072, 0x4FFBFC, 0x4FFBFE};

constexpr int kSlots = 6, kConfigs = 40, kPoints = 33, kAttens = 16, kDacEntries = 512;

const Layout& LayoutOf(bool qra80) { return qra80 ? kQra80 : kQra50; }

}  // namespace

CalImageBuilder::CalImageBuilder(Model model)
    : ByteImage(LayoutOf(model == Model::QRA80).size, 0xFF), qra80_(model == Model::QRA80) {}

// Point varies fastest, then step, then slot. On a QRA50, slot 1, step 2, point 3 is entry (1 *
// 309 + 2) * 33 + 3 = 10266, 41064 bytes into the table.
size_t CalImageBuilder::BasebandEntry(size_t table, int slot, int step, int point) const {
  return table + 4 * ((static_cast<size_t>(slot) * Steps() + step) * kPoints + point);
}

CalImageBuilder& CalImageBuilder::Defaults() {
  const Layout& l = LayoutOf(qra80_);
  const size_t steps = static_cast<size_t>(Steps());
  const size_t baseband = kSlots * steps * kPoints;
  PutU32(l.date, 0);
  FillF32(l.temperature, kSlots, 0.0f);
  FillF32(l.amplitude, kSlots * steps * kConfigs, 0.0f);
  FillF32(l.iqOffset, kSlots * steps * 2, 0.0f);
  // With the QRA50's offset of 0 this fill would run over the date and the tables after it.
  if (qra80_) FillF32(l.iqOffsetByAtten, steps * kAttens * 2, 0.0f);
  FillF32(l.flatness, baseband, 1.0f);
  FillF32(l.spare, baseband, 0.0f);
  FillF32(l.imbalanceAmplitude, baseband, 1.0f);
  FillF32(l.imbalancePhase, baseband, 0.0f);
  PutU16(l.dacCountsPerPpm, 4196);
  PutU16(l.dacTable, 42654);
  // Entries after the first go back to the erased value, whatever was set before.
  for (int i = 1; i < kDacEntries; ++i) PutU16(l.dacTable + 2 * i, 0xFFFF);
  return *this;
}

CalImageBuilder& CalImageBuilder::Date(uint32_t date) {
  PutU32(LayoutOf(qra80_).date, date);
  return *this;
}

CalImageBuilder& CalImageBuilder::Temperature(int slot, float degC) {
  PutF32(LayoutOf(qra80_).temperature + 4 * slot, degC);
  return *this;
}

CalImageBuilder& CalImageBuilder::Amplitude(int slot, int step, int config, float dBm) {
  PutF32(LayoutOf(qra80_).amplitude + 4 * ((static_cast<size_t>(slot) * Steps() + step) * kConfigs + config), dBm);
  return *this;
}

CalImageBuilder& CalImageBuilder::AmplitudeEverywhere(int config, float dBm) {
  for (int slot = 0; slot < kSlots; ++slot) {
    for (int step = 0; step < Steps(); ++step) Amplitude(slot, step, config, dBm);
  }
  return *this;
}

CalImageBuilder& CalImageBuilder::IQOffset(int slot, int step, float i, float q) {
  const size_t at = LayoutOf(qra80_).iqOffset + 8 * (static_cast<size_t>(slot) * Steps() + step);
  PutF32(at, i);
  PutF32(at + 4, q);
  return *this;
}

// The offset comes from kQra80 whatever the model, so the image must be a QRA80 one.
CalImageBuilder& CalImageBuilder::IQOffsetByAtten(int step, int atten, float i, float q) {
  const size_t at = kQra80.iqOffsetByAtten + 8 * (static_cast<size_t>(step) * kAttens + atten);
  PutF32(at, i);
  PutF32(at + 4, q);
  return *this;
}

CalImageBuilder& CalImageBuilder::Flatness(int slot, int step, int point, float ratio) {
  PutF32(BasebandEntry(LayoutOf(qra80_).flatness, slot, step, point), ratio);
  return *this;
}

CalImageBuilder& CalImageBuilder::ImbalanceAmplitude(int slot, int step, int point, float ratio) {
  PutF32(BasebandEntry(LayoutOf(qra80_).imbalanceAmplitude, slot, step, point), ratio);
  return *this;
}

CalImageBuilder& CalImageBuilder::ImbalancePhase(int slot, int step, int point, float radians) {
  PutF32(BasebandEntry(LayoutOf(qra80_).imbalancePhase, slot, step, point), radians);
  return *this;
}

CalImageBuilder& CalImageBuilder::DacCountsPerPpm(uint16_t counts) {
  PutU16(LayoutOf(qra80_).dacCountsPerPpm, counts);
  return *this;
}

CalImageBuilder& CalImageBuilder::DacEntry(int index, uint16_t value) {
  PutU16(LayoutOf(qra80_).dacTable + 2 * static_cast<size_t>(index), value);
  return *this;
}

// For QRA80 images only: a QRA50 keeps its date in these bytes. A later change between byte 4 and
// the unused area needs another Sign().
CalImageBuilder& CalImageBuilder::Sign() {
  PutU32(0, Qra80Checksum(bytes_.data()));
  return *this;
}

CalImageBuilder& CalImageBuilder::Byte(size_t offset, uint8_t value) {
  bytes_.at(offset) = value;
  return *this;
}

// Adds little-endian words modulo 2^32. Word 0 is left out because it holds the result; the DAC
// fields lie past the unused area, so changing them leaves the sum valid.
uint32_t CalImageBuilder::Qra80Checksum(const uint8_t* image) {
  uint32_t sum = 0;
  for (size_t at = 4; at < kQra80.unused; at += 4) {
    sum += static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
  }
  return sum;
}

}  // namespace sim::qra
