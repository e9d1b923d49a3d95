/*
 * Checks the calibration file functions against real files in a temporary folder made for each
 * test and removed after it. Records with distinct field values go out through the save function
 * and are compared as raw bytes and by loading them back. Files written directly by the tests
 * supply the cases a save would not produce, such as a short file or a longer one already in
 * place.
 */
#include "jd/core/jd_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jd_test {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every field different, none of them zero.
JD20CalData DistinctRecord() {
  JD20CalData record{};
  // Four different bytes, so that a swapped byte order would show in the file.
  record.marker = 0x01020304;
  float value = 0.5f;
  // The running value is captured by reference and carries on from one array to the next: vccVolts
  // starts at 1.75, 3.0, and the last ch2Value is 0.5 + 18 x 1.25 = 23.0. These steps are exact in
  // a float.
  const auto fill = [&value](auto& fields) {
    for (float& field : fields) {
      field = value += 1.25f;
    }
  };
  fill(record.vccVolts);
  fill(record.vtuneVolts);
  fill(record.vccMonitorRaw);
  fill(record.ch2Raw);
  fill(record.ch2Value);
  return record;
}

class CalibrationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "jd-cal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(CalibrationFileTest, FileIsThe76ByteRecordImage) {
  const fs::path path = folder_ / "00001234.cal";
  JD20CalData record = DistinctRecord();
  ASSERT_TRUE(jdAdminCalCorrectionSaveToFile(path.c_str(), &record));

  const std::vector<unsigned char> bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), 76u);
  EXPECT_EQ(bytes[0], 0x04);  // marker, little-endian
  EXPECT_EQ(bytes[3], 0x01);
  // One marker and 16 floats come before it (6 + 2 + 6 + 2), which makes the offset 68.
  float field17 = 0;  // ch2Value[0] lies at byte 4 x 17
  std::memcpy(&field17, &bytes[68], 4);
  EXPECT_EQ(field17, record.ch2Value[0]);

  JD20CalData loaded{};
  ASSERT_TRUE(jdAdminCalCorrectionLoadFromFile(path.c_str(), &loaded));
  // Comparing bytes covers the marker and all 18 floats at once.
  EXPECT_EQ(std::memcmp(&loaded, &record, sizeof record), 0);
}

TEST_F(CalibrationFileTest, SaveReplacesAnExistingLongerFile) {
  const fs::path path = folder_ / "cal.bin";
  // A save that overwrote without truncating would leave 124 of these bytes behind the 76 new
  // ones.
  WriteBytes(path, std::vector<unsigned char>(200, 0xEE));
  JD20CalData record = DistinctRecord();
  ASSERT_TRUE(jdAdminCalCorrectionSaveToFile(path.c_str(), &record));
  EXPECT_EQ(fs::file_size(path), 76u);
}

TEST_F(CalibrationFileTest, ShortFileFailsAfterFillingWhatItHad) {
  const fs::path path = folder_ / "short.bin";
  // 40 bytes are ten whole fields: the marker and floats 1 to 9.
  WriteBytes(path, std::vector<unsigned char>(40, 0xAB));
  JD20CalData record = DistinctRecord();
  const JD20CalData before = record;

  EXPECT_FALSE(jdAdminCalCorrectionLoadFromFile(path.c_str(), &record));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 40), std::vector<unsigned char>(40, 0xAB));
  // The other 36 bytes, floats 10 to 18, must keep the caller's values; a failed load does not
  // clear them.
  EXPECT_EQ(std::memcmp(bytes + 40, reinterpret_cast<const unsigned char*>(&before) + 40, 36), 0);
}

TEST_F(CalibrationFileTest, MissingArgumentsAndUnusablePathsFail) {
  JD20CalData record = DistinctRecord();
  const std::string path = (folder_ / "cal.bin").string();
  EXPECT_FALSE(jdAdminCalCorrectionSaveToFile(nullptr, &record));
  EXPECT_FALSE(jdAdminCalCorrectionSaveToFile(path.c_str(), nullptr));
  EXPECT_FALSE(jdAdminCalCorrectionLoadFromFile(nullptr, &record));
  EXPECT_FALSE(jdAdminCalCorrectionLoadFromFile(path.c_str(), nullptr));
  // The save with a null record had a usable path, yet it must not leave even an empty file. The
  // next load relies on that too.
  EXPECT_FALSE(fs::exists(path));

  EXPECT_FALSE(jdAdminCalCorrectionLoadFromFile(path.c_str(), &record));  // no such file
  const std::string inMissingFolder = (folder_ / "none" / "cal.bin").string();
  EXPECT_FALSE(jdAdminCalCorrectionSaveToFile(inMissingFolder.c_str(), &record));
  // The write only fails when the buffered bytes are flushed at close.
  EXPECT_FALSE(jdAdminCalCorrectionSaveToFile("/dev/full", &record));
}

}  // namespace
}  // namespace jd_test
