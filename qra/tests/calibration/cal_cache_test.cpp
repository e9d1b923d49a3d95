// The calibration cache files: names, round trips, and files that must not
// be taken for a good image (short, long, or a QRA80 image that fails its
// checksum), which leave the destination as it was.

#include "qra/core/calibration/cal_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "qra/core/calibration/calibration.h"
#include "qra/tests/calibration/fixture_images.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace qra_test {
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TEST(CalCacheTest, DefaultQra50ImageRoundTripsByteForByte) {
  instrument_test::ScopedDataFolder folder;
  const auto saved = std::make_unique<qra::Qra50CalData>();
  saved->date = 42;
  EXPECT_FALSE(qra::CorrectionFileExists50(1234));
  ASSERT_TRUE(qra::SaveCorrectionFile(1234, saved.get()));
  EXPECT_TRUE(qra::CorrectionFileExists50(1234));
  EXPECT_FALSE(qra::CorrectionFileExists80(1234));
  // The raw image under the serial's eight digits; no temporary file is left.
  EXPECT_EQ(ReadAll(folder.Path() / "00001234.qra50a_adjust").size(), sizeof(qra::Qra50CalData));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

  auto loaded = std::make_unique<qra::Qra50CalData>();
  loaded->date = 7;
  ASSERT_TRUE(qra::GetCorrectionsFromFile(1234, loaded.get()));
  EXPECT_EQ(std::memcmp(loaded.get(), saved.get(), sizeof(qra::Qra50CalData)), 0);
  qra::Calibration calibration;
  calibration.SetCalData(*loaded);
  EXPECT_EQ(calibration.GetDACSetting(), 42654);
  EXPECT_EQ(calibration.DACWritesAvailable(), 511);

  EXPECT_TRUE(qra::RemoveCorrectionFile(1234));
  EXPECT_FALSE(qra::CorrectionFileExists50(1234));
  EXPECT_FALSE(qra::RemoveCorrectionFile(1234));
}

TEST(CalCacheTest, SerialsBeyondEightDigitsAreWrittenInFull) {
  instrument_test::ScopedDataFolder folder;
  const sim::qra::CalImageBuilder builder = qra_test::Qra80Defaults();
  auto image = qra_test::ImageFrom<qra::Qra80CalData>(builder);
  image->checksum = image->ComputeChecksum();
  ASSERT_TRUE(qra::SaveCorrectionFile(123456789, image.get()));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "123456789.qra80_adjust"));
  EXPECT_TRUE(qra::RemoveCorrectionFile(123456789));
}

TEST(CalCacheTest, OnlyAWholeGoodImageIsTaken) {
  instrument_test::ScopedDataFolder folder;
  sim::qra::CalImageBuilder builder = qra_test::Qra80Defaults();
  builder.Date(5).Sign();
  const auto good = qra_test::ImageFrom<qra::Qra80CalData>(builder);
  ASSERT_TRUE(qra::SaveCorrectionFile(77, good.get()));
  const std::filesystem::path path = folder.Path() / "00000077.qra80_adjust";

  const auto untouched = [](qra::Qra80CalData& image) {
    const auto before = std::make_unique<qra::Qra80CalData>(image);
    EXPECT_FALSE(qra::GetCorrectionsFromFile(77, &image));
    EXPECT_EQ(std::memcmp(&image, before.get(), sizeof(image)), 0);
  };
  auto destination = std::make_unique<qra::Qra80CalData>();
  // Short (a write cut off), one byte long, and one byte too many.
  WriteAll(path, builder.Bytes().data(), builder.Bytes().size() - 1);
  untouched(*destination);
  WriteAll(path, builder.Bytes().data(), 1);
  untouched(*destination);
  std::vector<uint8_t> longer = builder.Bytes();
  longer.push_back(0);
  WriteAll(path, longer.data(), longer.size());
  untouched(*destination);
  // Whole, but a table word changed after signing.
  builder.Byte(100, 0x55);
  WriteAll(path, builder.Bytes().data(), builder.Bytes().size());
  untouched(*destination);

  // An image that fails its checksum is never cached; the good file stays.
  ASSERT_TRUE(qra::SaveCorrectionFile(77, good.get()));
  auto bad = qra_test::ImageFrom<qra::Qra80CalData>(builder);
  EXPECT_FALSE(qra::SaveCorrectionFile(77, bad.get()));
  ASSERT_TRUE(qra::GetCorrectionsFromFile(77, destination.get()));
  EXPECT_EQ(destination->date, 5u);
}

}  // namespace
}  // namespace qra_test
