/*
 * Checks calibration images by setting fields through the builder and reading raw bytes back at
 * fixed offsets. Each test builds its own images, so neither depends on the other.
 */
#include "sim/qra/cal_image_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

float FloatAt(const std::vector<uint8_t>& image, size_t offset) {
  float v;
  // Copies the bytes because an offset need not be aligned for a float; the comparison relies on a
  // little-endian host.
  std::memcpy(&v, &image[offset], 4);
  return v;
}

TEST(QraCalImageBuilder, WritesFieldsLittleEndianAtTheirOffsets) {
  sim::qra::CalImageBuilder qra50(sim::qra::Model::QRA50);
  qra50.Date(0x01020304).Amplitude(2, 100, 7, -3.5f).ImbalancePhase(5, 308, 32, 0.25f);
  EXPECT_EQ(qra50.Bytes().size(), 0x180000u);
  EXPECT_EQ(qra50.Bytes()[0], 0x04);
  EXPECT_EQ(qra50.Bytes()[3], 0x01);
  // The index is (2 * 309 + 100) * 40 + 7 = 28727, so the float starts at byte 28 + 114908 =
  // 114936.
  EXPECT_EQ(FloatAt(qra50.Bytes(), 28 + 4 * ((2 * 309 + 100) * 40 + 7)), -3.5f);
  // The last float of the last table ends where the unused area starts.
  EXPECT_EQ(FloatAt(qra50.Bytes(), 1290412 - 4), 0.25f);
  EXPECT_EQ(qra50.Bytes()[4], 0xFF);  // untouched bytes stay erased

  sim::qra::CalImageBuilder qra80(sim::qra::Model::QRA80);
  qra80.Defaults().IQOffsetByAtten(1009, 15, 1.0f, -2.0f).DacEntry(511, 0x1234);
  EXPECT_EQ(qra80.Bytes().size(), 0x500000u);
  EXPECT_EQ(FloatAt(qra80.Bytes(), 1147392 - 4), -2.0f);
  EXPECT_EQ(qra80.Bytes()[0x4FFBFC], 0x64);  // 4196 counts per ppm
  EXPECT_EQ(qra80.Bytes()[0x4FFBFD], 0x10);
  EXPECT_EQ(qra80.Bytes()[0x4FFBFE], 0x9E);  // DAC entry 0: 42654
  // Entries take two bytes each, so entry 511 lies 1022 bytes after entry 0, at 0x4FFFFC.
  EXPECT_EQ(qra80.Bytes()[0x4FFFFC], 0x34);
  EXPECT_EQ(qra80.Bytes()[0x4FFFFD], 0x12);
  EXPECT_EQ(qra80.Bytes()[0x4FFFFE], 0xFF);  // padding
}

TEST(QraCalImageBuilder, ChecksumCoversTheTablesOnly) {
  sim::qra::CalImageBuilder qra80(sim::qra::Model::QRA80);
  qra80.Defaults().Date(7).Sign();
  const uint32_t sum = sim::qra::CalImageBuilder::Qra80Checksum(qra80.Bytes().data());
  EXPECT_EQ(qra80.Bytes()[0] | qra80.Bytes()[1] << 8 | qra80.Bytes()[2] << 16 | qra80.Bytes()[3] << 24,
            static_cast<int>(sum));
  // Changes from byte 4347072 on leave the sum alone; byte 4347071 below is the last one covered.
  qra80.DacEntry(3, 1).Byte(4347072, 0).Byte(0x4FFFFF, 0);
  EXPECT_EQ(sim::qra::CalImageBuilder::Qra80Checksum(qra80.Bytes().data()), sum);
  qra80.Byte(4347071, 0x12);
  EXPECT_NE(sim::qra::CalImageBuilder::Qra80Checksum(qra80.Bytes().data()), sum);
}

}  // namespace
