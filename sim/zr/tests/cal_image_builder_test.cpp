/*
 * Checks the calibration image builder through the raw bytes it produces, once by reading fields
 * back at fixed offsets and once by recomputing the checksum after later edits.
 */
#include "sim/zr/cal_image_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

float FloatAt(const std::vector<uint8_t>& image, size_t offset) {
  float v;
  std::memcpy(&v, &image[offset], 4);
  return v;
}

TEST(CalImageBuilder, WritesFieldsLittleEndianAtTheirOffsets) {
  sim::zr::CalImageBuilder zr80(sim::zr::CalFamily::ZR80);
  zr80.Date(0x01020304).RFCorrection(2, 3, 100, 1.25f);
  EXPECT_EQ(zr80.Bytes().size(), 4194304u);
  EXPECT_EQ(zr80.Bytes()[0x40000], 0x04);
  EXPECT_EQ(zr80.Bytes()[0x40003], 0x01);
  // The table is laid out row by row: row 2 * 7 + 3 = 17 of 525 floats, entry 100, is float 9025,
  // so 36100 bytes past the table's start.
  EXPECT_EQ(FloatAt(zr80.Bytes(), 0x4057C + 4 * ((2 * 7 + 3) * 525 + 100)), 1.25f);
  EXPECT_EQ(zr80.Bytes()[0x40004], 0xFF);  // untouched bytes stay erased
}

TEST(CalImageBuilder, ChecksumIgnoresTimebaseTable) {
  sim::zr::CalImageBuilder zr90(sim::zr::CalFamily::ZR90);
  zr90.Flat().Date(1000).Sign();
  const uint32_t signedSum = sim::zr::CalImageBuilder::ZR90Checksum(zr90.Bytes().data());
  zr90.TimebaseEntry(0, 0x8000, 2000);
  EXPECT_EQ(sim::zr::CalImageBuilder::ZR90Checksum(zr90.Bytes().data()), signedSum);
  zr90.Byte(0x100000, 0x12);
  EXPECT_NE(sim::zr::CalImageBuilder::ZR90Checksum(zr90.Bytes().data()), signedSum);
}

}  // namespace
