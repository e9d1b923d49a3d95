// The calibration cache file: its name in the data folder, a whole image
// written through a temporary file, and a file of any other size read as
// absent.

#include "yq/core/calibration/cal_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "instrument/tests/support/scoped_data_folder.h"

namespace yq_test {
namespace {

using Image = std::vector<uint8_t>;

// The i * 31 term alone would repeat every 256 bytes; i / 4096 shifts the pattern from one
// 4096-byte block to the next, so a misplaced block shows. Seeds 1 and 2 give images that differ
// in every byte.
Image CalPattern(uint8_t seed) {
  Image image(yq::kCalImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(seed + i * 31 + i / 4096);
  return image;
}

class CalCacheTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const char* name) const { return folder_.Path() / name; }
  const instrument_test::ScopedDataFolder folder_;
};

TEST_F(CalCacheTest, SavesAndLoadsTheWholeImageUnderTheSerialsName) {
  const Image first = CalPattern(1);
  const Image second = CalPattern(2);
  EXPECT_FALSE(yq::CorrectionFileExists(42));
  ASSERT_TRUE(yq::SaveCorrectionFile(42, first.data()));
  // This save meets the file left by the first one, so it must overwrite it. The load below then
  // has to return the second pattern in full.
  ASSERT_TRUE(yq::SaveCorrectionFile(42, second.data())) << "replaces the file";
  EXPECT_TRUE(yq::CorrectionFileExists(42));
  EXPECT_EQ(std::filesystem::file_size(Path("yq00000042.bin")), yq::kCalImageBytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1)
      << "no temporary file left behind";
  Image read(yq::kCalImageBytes, 0);
  ASSERT_TRUE(yq::GetCorrectionsFromFile(42, read.data()));
  EXPECT_EQ(read, second);
  EXPECT_FALSE(yq::SaveCorrectionFile(42, nullptr));
}

TEST_F(CalCacheTest, FileOfAnotherSizeCountsAsAbsent) {
  const Image image = CalPattern(3);
  for (const long delta : {-1L, +1L}) {
    {
      // The inner braces close the stream, so its bytes are in the file before the library opens
      // it.
      std::ofstream out(Path("yq12345678.bin"), std::ios::binary | std::ios::trunc);
      // The minimum keeps the write inside the image. For delta +1 the whole image is written and
      // put() adds the extra byte.
      const long written = std::min(static_cast<long>(yq::kCalImageBytes), static_cast<long>(yq::kCalImageBytes) + delta);
      out.write(reinterpret_cast<const char*>(image.data()), written);
      if (delta > 0) out.put('x');
    }
    Image read(yq::kCalImageBytes, 0xA5);
    // Existence goes by the name alone, so true here does not promise that a load will succeed.
    EXPECT_TRUE(yq::CorrectionFileExists(12345678));
    EXPECT_FALSE(yq::GetCorrectionsFromFile(12345678, read.data())) << delta;
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0xA5; }))
        << "nothing read from it";
  }
  Image read(yq::kCalImageBytes);
  EXPECT_FALSE(yq::GetCorrectionsFromFile(87654321, read.data())) << "no file";
}

}  // namespace
}  // namespace yq_test
