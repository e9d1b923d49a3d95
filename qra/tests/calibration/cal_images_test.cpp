// The two image layouts against the independent builder: defaults byte for
// byte, fields at their offsets, and the QRA80 checksum. (The offsets
// themselves are pinned by static_asserts in the header.)

#include "qra/core/calibration/cal_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qra/tests/calibration/fixture_images.h"

namespace qra_test {
namespace {

TEST(CalImagesTest, DefaultsAreByteExact) {
  const auto qra50 = std::make_unique<qra::Qra50CalData>();
  const sim::qra::CalImageBuilder expected50 = qra_test::Qra50Defaults();
  EXPECT_EQ(std::memcmp(qra50.get(), expected50.Bytes().data(), sizeof(qra::Qra50CalData)), 0);

  // LoadDefaults over an erased QRA80 image leaves its checksum and padding
  // erased, as the builder does.
  sim::qra::CalImageBuilder erased(sim::qra::Model::QRA80);
  const auto qra80 = qra_test::ImageFrom<qra::Qra80CalData>(erased);
  qra80->LoadDefaults();
  const sim::qra::CalImageBuilder expected80 = qra_test::Qra80Defaults();
  EXPECT_EQ(std::memcmp(qra80.get(), expected80.Bytes().data(), sizeof(qra::Qra80CalData)), 0);
  EXPECT_EQ(qra80->checksum, 0xFFFFFFFFu);
}

TEST(CalImagesTest, FieldsReadFromTheirOffsets) {
  sim::qra::CalImageBuilder builder50 = qra_test::Qra50Defaults();
  builder50.Date(20240611).Temperature(5, 61.5f).Amplitude(3, 308, 39, -71.25f).IQOffset(1, 2, 3.5f, -4.5f)
      .ImbalancePhase(0, 0, 32, 0.125f).DacCountsPerPpm(4000).DacEntry(511, 777);
  const auto qra50 = qra_test::ImageFrom<qra::Qra50CalData>(builder50);
  EXPECT_EQ(qra50->date, 20240611u);
  EXPECT_EQ(qra50->temperature[5], 61.5f);
  EXPECT_EQ(qra50->amplitude[3][308][39], -71.25f);
  EXPECT_EQ(qra50->iqOffset[1][2].re, 3.5f);
  EXPECT_EQ(qra50->iqOffset[1][2].im, -4.5f);
  EXPECT_EQ(qra50->imbalancePhase[0][0][32], 0.125f);
  EXPECT_EQ(qra50->dacCountsPerPpm, 4000);
  EXPECT_EQ(qra50->dacTable[511], 777);

  sim::qra::CalImageBuilder builder80 = qra_test::Qra80Defaults();
  builder80.Date(9).IQOffsetByAtten(1009, 15, 0.5f, 0.25f).Flatness(5, 1009, 32, 0.75f).DacEntry(0, 1234);
  const auto qra80 = qra_test::ImageFrom<qra::Qra80CalData>(builder80);
  EXPECT_EQ(qra80->date, 9u);
  EXPECT_EQ(qra80->iqOffsetByAtten[1009][15].im, 0.25f);
  EXPECT_EQ(qra80->amplitudeFlatness[5][1009][32], 0.75f);
  EXPECT_EQ(qra80->dacTable[0], 1234);
}

TEST(CalImagesTest, Qra80ChecksumCoversDateAndTablesOnly) {
  sim::qra::CalImageBuilder builder = qra_test::Qra80Defaults();
  // Values whose words sum far beyond 2^32: the sum wraps.
  builder.Date(0xFFFFFFF0u).AmplitudeEverywhere(0, 1e30f).Sign();
  const auto image = qra_test::ImageFrom<qra::Qra80CalData>(builder);
  EXPECT_EQ(image->ComputeChecksum(), sim::qra::CalImageBuilder::Qra80Checksum(builder.Bytes().data()));
  EXPECT_TRUE(image->ChecksumValid());
  // The unused area, the DAC fields and the padding are not covered.
  image->unused[100] = 0;
  image->dacCountsPerPpm = 1;
  image->dacTable[511] = 2;
  image->padding[1] = 3;
  EXPECT_TRUE(image->ChecksumValid());
  image->imbalancePhase[5][1009][32] = 1.0f;  // the last covered word
  EXPECT_FALSE(image->ChecksumValid());
}

}  // namespace
}  // namespace qra_test
