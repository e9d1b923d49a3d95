// The GPS calibration record: its bytes, and what is refused on reading.

#include "yq/core/aux/gps_record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "instrument/tests/support/scoped_data_folder.h"

namespace yq_test {
namespace {

// A correction is stored through the library and the file's raw bytes are compared with a layout
// written out by hand; altered copies of a good file are then put in its place and must be
// refused. Path has to name the very file the library uses for kSerial, since the library's calls
// take only the serial number.
constexpr int kSerial = 1234567;

class GpsRecordFileTest : public ::testing::Test {
 protected:
  // The serial number is padded with zeros to eight digits: 1234567 becomes 01234567.
  std::filesystem::path Path() const { return dataFolder_.Path() / "yq01234567gps.bin"; }
  std::vector<uint8_t> Bytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Opening the stream empties the old file, so a 63-byte record leaves no 64th byte behind.
  // Binary mode keeps the bytes untranslated.
  void Write(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  instrument_test::ScopedDataFolder dataFolder_;
};

TEST_F(GpsRecordFileTest, RecordIsSixtyFourLittleEndianBytes) {
  ASSERT_TRUE(yq::StoreGPSCorrection(kSerial, {true, 0x0102030405060708, 0xBEEF}));
  std::vector<uint8_t> expected(64, 0);
  // Tag in bytes 0-3, version 1 in 4-7, time in 8-15 and dac in 16-17; the rest stays zero. The
  // bytes of the time all differ, so a swapped order shows.
  const uint8_t head[] = {'y', 'q', 'g', 0, 1, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xEF, 0xBE};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(Bytes(), expected);

  yq::GPSCal read;
  ASSERT_TRUE(yq::ReadGPSCorrection(kSerial, read));
  EXPECT_TRUE(read.valid);
  EXPECT_EQ(read.time, 0x0102030405060708);
  EXPECT_EQ(read.dac, 0xBEEF);
}

TEST_F(GpsRecordFileTest, OnlyARecordOfTheRightSizeTagAndVersionIsRead) {
  ASSERT_TRUE(yq::StoreGPSCorrection(kSerial, {true, 1700000000, 0x8123}));
  const std::vector<uint8_t> good = Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortRecord(good.begin(), good.end() - 1);
  std::vector<uint8_t> longRecord = good;
  longRecord.push_back(0);
  std::vector<uint8_t> badTag = good;
  badTag[2] = 'z';
  std::vector<uint8_t> badVersion = good;
  // Byte 4 is the low byte of the version, which becomes 2.
  badVersion[4] = 2;
  const Case cases[] = {{"short", shortRecord}, {"long", longRecord}, {"tag", badTag}, {"version", badVersion}};
  for (const Case& c : cases) {
    Write(c.bytes);
    // The 5 is a marker: a refused record must leave the caller's time alone.
    yq::GPSCal cal{false, 5, 6};
    EXPECT_FALSE(yq::ReadGPSCorrection(kSerial, cal)) << c.name;
    EXPECT_FALSE(cal.valid) << c.name;
    EXPECT_EQ(cal.time, 5) << c.name;
  }
  // A missing file is refused like a damaged one.
  std::filesystem::remove(Path());
  yq::GPSCal cal;
  EXPECT_FALSE(yq::ReadGPSCorrection(kSerial, cal));
}

}  // namespace
}  // namespace yq_test
