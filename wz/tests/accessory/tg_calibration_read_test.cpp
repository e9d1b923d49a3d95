// Loading the accessory's calibration: the EEPROM read, the cache file, the
// faults that must leave it unloaded, and the timebase factor from the FTDI
// EEPROM's user area.

#include <fstream>
#include <iterator>

#include "wz/tests/accessory/tg_fixture.h"

namespace wz_test {
namespace {

// A file that cannot be opened gives an empty vector, so a missing cache file fails the comparison
// of contents.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

sim::tg::CalImage PatternedWideImage() {
  sim::tg::CalImage image = WideImage();
  // Bytes 0 to 7 keep the model word, the trim and the calibrated mark. As 7 is odd, the low byte
  // of i * 7 takes 256 different values before it repeats, so a four-byte answer stored at the
  // wrong place within 256 bytes shows.
  for (std::size_t i = 8; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  instrument::StoreLE16(image.data() + 2, 36768);  // factor 1.000004
  return image;
}

TEST_F(TgLinkTest, ReadsTheEepromInFourByteStepsAndCachesTheImage) {
  const sim::tg::CalImage image = PatternedWideImage();
  const sim::tg::Accessory accessory = Attach(image);
  wz::TGInterface& link = Connect();

  EXPECT_TRUE(link.CalibrationLoaded());
  EXPECT_TRUE(link.IsWideModel());
  EXPECT_DOUBLE_EQ(link.FrequencyCorrection(), 1.000004);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), link.Image().begin()));
  const std::vector<sim::tg::Frame> reads = accessory.model->Frames(true);
  // 4096 bytes in steps of four make 1024 reads. The address goes low byte first: the last one,
  // 1023 * 4 = 4092 = 0x0FFC, appears as FC 0F.
  ASSERT_EQ(reads.size(), 1024u);
  EXPECT_EQ(reads[0].bytes, (Bytes{'E', 0xFF, 0x01, 0x00, 0x00}));
  EXPECT_EQ(reads[1023].bytes, (Bytes{'E', 0xFF, 0x01, 0xFC, 0x0F}));
  EXPECT_EQ(FileBytes(CacheFile()), Bytes(image.begin(), image.end()));

  // The next connection takes the cached image without asking the accessory.
  link_.reset();
  // Dropping the link parked the accessory, which left frames in its log. Clearing the log leaves
  // the read count alone, so 1024 below means the second connection added no reads.
  accessory.model->ClearFrames();
  wz::TGInterface& again = Connect();
  EXPECT_TRUE(again.CalibrationLoaded());
  EXPECT_EQ(accessory.model->EepromReads(), 1024);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), again.Image().begin()));
}

TEST_F(TgLinkTest, ACacheFileOfTheWrongSizeCountsAsAbsent) {
  const sim::tg::CalImage image = PatternedWideImage();
  const sim::tg::Accessory accessory = Attach(image);
  std::filesystem::create_directories(folder_ + "/cal_files");
  // The temporary stream closes at the end of this statement, so the 100 bytes are written before
  // the link looks for its cache.
  std::ofstream(CacheFile(), std::ios::binary) << std::string(100, '\x02');

  wz::TGInterface& link = Connect();
  EXPECT_TRUE(link.CalibrationLoaded());
  EXPECT_TRUE(link.IsWideModel());
  EXPECT_EQ(accessory.model->EepromReads(), 1024);
  EXPECT_EQ(FileBytes(CacheFile()).size(), 4096u);
}

TEST_F(TgLinkTest, ASerialThatIsNotEightDigitsNamesNoCacheFile) {
  for (const char* serial : {"1234567", "123456789", "A2345678"}) {
    ForgetAccessory();
    sim::tg::AccessorySetup setup;
    setup.serial = serial;
    setup.calibration = PatternedWideImage();
    const sim::tg::Accessory accessory = Attach(setup);
    EXPECT_TRUE(Connect().CalibrationLoaded()) << serial;
    EXPECT_EQ(accessory.model->EepromReads(), 1024) << serial;
    // CacheFile() holds one fixed serial and would miss a file under another name, so the whole
    // folder is checked; it may be absent or empty.
    EXPECT_TRUE(!std::filesystem::exists(folder_ + "/cal_files") ||
                std::filesystem::is_empty(folder_ + "/cal_files"))
        << serial;
  }
}

TEST_F(TgLinkTest, AnAccessoryWithoutCalibrationIsUncalibratedAndNotCached) {
  Attach(BlankImage());
  wz::TGInterface& link = Connect();
  EXPECT_FALSE(link.CalibrationLoaded());
  EXPECT_FALSE(link.IsWideModel());
  // The blank image's trim word is 0x8080 = 32896, which is in range and would give 1.000000128.
  // Exactly 1.0 shows that the trim of an uncalibrated image is not applied.
  EXPECT_EQ(link.FrequencyCorrection(), 1.0);
  // Without calibration the setting is -5 less the level: -5 + 20 = 15.
  EXPECT_EQ(link.GetBestAttenSetting(1e9, -20.0, -1), 15);
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(TgLinkTest, AnIncompleteEepromReadIsNeverUsedOrCached) {
  struct Case {
    const char* fault;
    int answered;     // EEPROM reads answered, -1: all
    int answerBytes;  // bytes per answer
    int readsSent;
  };
  // With ten reads answered, the eleventh is sent and stays silent, hence 11. With three-byte
  // answers the first is already short, hence 1.
  const Case cases[] = {{"silent after 10 reads", 10, 4, 11}, {"three-byte answers", -1, 3, 1}};
  for (const Case& c : cases) {
    ForgetAccessory();
    const sim::tg::Accessory accessory = Attach(PatternedWideImage());
    accessory.model->AnswerEepromReads(c.answered);
    accessory.model->ShortenEepromAnswers(c.answerBytes);
    wz::TGInterface& link = Connect();
    EXPECT_FALSE(link.CalibrationLoaded()) << c.fault;
    EXPECT_FALSE(link.IsWideModel()) << c.fault;
    EXPECT_EQ(accessory.model->EepromReads(), c.readsSent) << c.fault << ": reading stops at the first short answer";
    EXPECT_FALSE(std::filesystem::exists(CacheFile())) << c.fault;
  }
}

TEST_F(TgLinkTest, UserAreaTimebaseFactorIsTakenOnlyWhenPlausible) {
  struct Case {
    const char* what;
    std::optional<double> factor;
    std::optional<Bytes> bytes;
    double expected;  // the image's trim gives 1.000004
  };
  // A plausible factor replaces the one from the trim. 0.9991 is 0.09 % from 1 and passes; 1.01 is
  // 1 % off and does not. Eight FF bytes make a NaN, with which ordered comparisons are false, so
  // a check that only looks for values outside the limits would let it through.
  const Case cases[] = {
      {"measured factor", 1.0000005, std::nullopt, 1.0000005},
      {"factor just inside 0.1 %", 0.9991, std::nullopt, 0.9991},
      {"blank area (NaN)", std::nullopt, Bytes(8, 0xFF), 1.000004},
      {"zero", 0.0, std::nullopt, 1.000004},
      {"one percent off", 1.01, std::nullopt, 1.000004},
      {"infinite", INFINITY, std::nullopt, 1.000004},
  };
  for (const Case& c : cases) {
    ForgetAccessory();
    sim::tg::AccessorySetup setup;
    setup.calibration = PatternedWideImage();
    setup.userAreaFactor = c.factor;
    setup.userAreaBytes = c.bytes;
    Attach(setup);
    EXPECT_DOUBLE_EQ(Connect().FrequencyCorrection(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace wz_test
