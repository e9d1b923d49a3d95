#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zr/core/calibration/cal_data_cache.h"
#include "platform/data_folder/data_folder.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "zr/tests/calibration/test_images.h"

namespace zr_test {

using namespace zr;

namespace {

// Points the data folder at a fresh temporary folder (created by the library
// itself, as the home folder would be) and clears it up afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/zrcal_dataXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    base_ = base;
    folder_ = base_ + "/vantrel/";
    OverrideProgramDataPathForTesting(folder_);
  }
  void TearDown() override {
    OverrideProgramDataPathForTesting("");
    std::filesystem::remove_all(base_);
  }
  std::vector<uint8_t> Read(const std::string& name) {
    std::ifstream in(folder_ + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder_ + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string base_;
  std::string folder_;
};

TEST_F(DataFolderTest, FolderIsCreatedOnceAndCached) {
  EXPECT_EQ(GetProgramDataPath(), folder_);
  struct stat info{};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Cached: a folder deleted later is not made again.
  ASSERT_EQ(rmdir(folder_.c_str()), 0);
  EXPECT_EQ(GetCorrectionFilePath(), folder_);
  EXPECT_FALSE(FileExists(folder_));
}

TEST_F(DataFolderTest, CalibrationCacheRoundTripForBothFamilies) {
  for (bool zr90 : {false, true}) {
    auto b = zr90 ? FlatZR90() : FlatZR80();
    b.RFCorrection(3, 2, 100, 1.75f);
    EXPECT_FALSE(CorrectionFileExists(123));
    ASSERT_TRUE(SaveCorrectionFile(123, b.Bytes().data(), zr90));
    EXPECT_TRUE(CorrectionFileExists(123));
    EXPECT_EQ(Read("zr00000123.bin"), b.Bytes());
    std::vector<uint8_t> back(b.Bytes().size(), 0);
    ASSERT_TRUE(GetCorrectionsFromFile(123, back.data(), zr90));
    EXPECT_EQ(back, b.Bytes());
    EXPECT_TRUE(DeleteCorrectionsFile(123));
    EXPECT_FALSE(DeleteCorrectionsFile(123));
  }
}

TEST_F(DataFolderTest, CacheFileOfWrongSizeCountsAsAbsent) {
  auto b = FlatZR80();
  std::vector<uint8_t> image(b.Bytes().size(), 0x5A);
  ASSERT_TRUE(GetProgramDataPath() == folder_);
  for (size_t size : {b.Bytes().size() - 1, b.Bytes().size() + 1, size_t{0}}) {
    Write("zr00000077.bin", std::vector<uint8_t>(size, 1));
    EXPECT_FALSE(GetCorrectionsFromFile(77, image.data(), false)) << size;
    EXPECT_EQ(image[0], 0x5A) << "a rejected file must not reach the image";
  }
  // A ZR80-sized file is no ZR90 cache.
  ASSERT_TRUE(SaveCorrectionFile(77, b.Bytes().data(), false));
  std::vector<uint8_t> zr90(zr::kZR90ImageSize);
  EXPECT_FALSE(GetCorrectionsFromFile(77, zr90.data(), true));
}

TEST_F(DataFolderTest, SavingReplacesTheOldCacheAndLeavesNoTemporaryFile) {
  auto first = FlatZR80();
  auto second = FlatZR80();
  second.Date(1700000000);
  ASSERT_TRUE(SaveCorrectionFile(5, first.Bytes().data(), false));
  ASSERT_TRUE(SaveCorrectionFile(5, second.Bytes().data(), false));
  EXPECT_EQ(Read("zr00000005.bin"), second.Bytes());
  EXPECT_EQ(std::system(("test $(ls -A " + folder_ + " | wc -l) -eq 1").c_str()), 0);
}

TEST_F(DataFolderTest, GpsRecordLayoutAndRejection) {
  ASSERT_TRUE(StoreGPSCorrection(123, GPSCal{false, 0x0102030405060708, 0xBEEF}));
  const std::vector<uint8_t> record = Read("zr00000123gps.bin");
  ASSERT_EQ(record.size(), 64u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "yqg");
  EXPECT_EQ(record[4], 1);
  EXPECT_EQ(record[8], 0x08);
  EXPECT_EQ(record[15], 0x01);
  EXPECT_EQ(record[16], 0xEF);
  EXPECT_EQ(record[17], 0xBE);
  for (size_t i = 18; i < 64; ++i) EXPECT_EQ(record[i], 0) << i;

  GPSCal cal;
  ASSERT_TRUE(ReadGPSCorrection(123, cal));
  EXPECT_TRUE(cal.valid);
  EXPECT_EQ(cal.time, 0x0102030405060708);
  EXPECT_EQ(cal.dac, 0xBEEF);

  struct Fault {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortRecord(record.begin(), record.end() - 1);
  std::vector<uint8_t> badTag = record;
  badTag[0] = 'x';
  std::vector<uint8_t> version2 = record;
  version2[4] = 2;
  for (const Fault& fault : {Fault{"63 bytes", shortRecord}, Fault{"tag", badTag}, Fault{"version", version2}}) {
    Write("zr00000124gps.bin", fault.bytes);
    GPSCal untouched{false, 11, 22};
    EXPECT_FALSE(ReadGPSCorrection(124, untouched)) << fault.name;
    EXPECT_EQ(untouched.time, 11) << fault.name;
    EXPECT_EQ(untouched.dac, 22) << fault.name;
  }
  GPSCal missing;
  EXPECT_FALSE(ReadGPSCorrection(999, missing));
}

}  // namespace

}  // namespace zr_test
