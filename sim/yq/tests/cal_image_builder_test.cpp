/*
 * Pins the calibration image's byte layout by writing through the builder and reading raw bytes
 * back at literal offsets. One test goes from the erased image through Flat to single table
 * entries; the other checks which edits move the checksum.
 */
#include "sim/yq/cal_image_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copying with memcpy avoids alignment and aliasing trouble when reading from the byte buffer.
uint32_t BuiltU32At(const sim::yq::CalImageBuilder& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, &b.Bytes()[offset], 4);
  return v;
}

float F32At(const sim::yq::CalImageBuilder& b, size_t offset) {
  float v;
  std::memcpy(&v, &b.Bytes()[offset], 4);
  return v;
}

TEST(YqCalImageBuilder, ErasedFlatAndFieldOffsets) {
  sim::yq::CalImageBuilder b;
  EXPECT_EQ(b.Bytes().size(), 2097152u);
  EXPECT_EQ(BuiltU32At(b, 0), 0xFFFFFFFFu);
  b.Flat(33);
  EXPECT_EQ(BuiltU32At(b, 0), 0xF0000000u);
  EXPECT_EQ(BuiltU32At(b, 4), 0xFFFFFFFFu);  // version stays erased
  EXPECT_EQ(F32At(b, 688), -30.0f);
  EXPECT_EQ(F32At(b, 688 + 24), 60.0f);
  EXPECT_EQ(b.Bytes()[716], 33);
  EXPECT_EQ(b.Bytes()[716 + 489], 33);
  EXPECT_EQ(F32At(b, 97248), 1.0f);           // first IF power ratio
  EXPECT_EQ(F32At(b, 632328 + 4 * 27999), 1.0f);  // last channel power ratio
  EXPECT_EQ(b.Bytes()[856328], 0xFF);

  // Slot 1, step 2, point 3: record 490 + 1, 13 points a record.
  b.IFPoint(1, 2, 3, 1.5f, 0.5f, -1.0f);
  // Steps count from 1 but points from 0: 491 * 13 + 3 = float 6386, byte 25544 of each table.
  const size_t at = 4 * ((490 + 1) * 13 + 3);
  EXPECT_EQ(F32At(b, 97248 + at), 1.5f);
  EXPECT_EQ(F32At(b, 275608 + at), 0.5f);
  EXPECT_EQ(F32At(b, 453968 + at), -1.0f);
  // Slot 2, attenuator 3, step 4.
  b.RFCorrection(2, 3, 4, 7.0f);
  // Row 2 * 7 + 3 = 17, step index 3: float 8333 of the table, image byte 34540.
  EXPECT_EQ(F32At(b, 1208 + 4 * ((2 * 7 + 3) * 490 + 3)), 7.0f);
}

TEST(YqCalImageBuilder, SignedImageSumsFromTheTuningOffsets) {
  sim::yq::CalImageBuilder b;
  b.Flat().Date(5).Sign();
  EXPECT_EQ(BuiltU32At(b, 4), 1u);
  const uint32_t signedSum = BuiltU32At(b, 28);
  // The stored sum at byte 28 lies ahead of the summed range, so writing it does not change the
  // sum.
  EXPECT_EQ(signedSum, sim::yq::CalImageBuilder::ComputeChecksum(b.Bytes().data()));
  b.Date(6).TuningValue(0, 1, 2);  // outside the sum
  EXPECT_EQ(sim::yq::CalImageBuilder::ComputeChecksum(b.Bytes().data()), signedSum);
  b.Byte(672, 0x01);  // first byte inside
  EXPECT_EQ(sim::yq::CalImageBuilder::ComputeChecksum(b.Bytes().data()), signedSum + 1);
}

}  // namespace
