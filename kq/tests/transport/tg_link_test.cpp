// The tracking-generator accessory as the kq link carries it: the kq
// statuses, the calibration cache named by the calibration folder followed
// directly by the serial number, and the commands as the accessory reads
// them.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kq/core/support/cal_folder.h"
#include "kq/core/transport/tracking_generator.h"
#include "kq/tests/transport/link_fixture.h"
#include "sim/tg/simulated_tg.h"

namespace kq_test {
namespace {

// Each test gets a fresh temporary directory, so a cache written by one test cannot answer a
// connection made in another. CachePath is built from folder_, so it means nothing until SetUp has
// filled that in.
class TgLink : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // mkdtemp writes the unique name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/kq_tg_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // The calibration folder as a client would give it, without a slash.
    kq::setCalFilePath(folder_ + "/cal");
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the cache goes first. The result is ignored
    // because a test may leave no cache behind.
    std::remove(CachePath().c_str());
    rmdir(folder_.c_str());
    kq::setCalFilePath("");
    LinkFixture::TearDown();
  }

  // The cache lands beside the "cal" folder, named after it.
  std::string CachePath() const { return folder_ + "/cal12345678.tg"; }

  // Builds a zeroed image and sets the bytes these tests vary: byte 0 is the model, 2 for a TK30
  // and 1 for a TK10, and bytes 2 and 3 are the timebase word, low byte first. The word 32868 is
  // 0x8064, stored as 0x64, 0x80.
  static sim::tg::CalImage Image(bool tk30, std::uint16_t timebaseWord) {
    sim::tg::CalImage image{};
    image[0] = tk30 ? 2 : 1;
    image[2] = static_cast<std::uint8_t>(timebaseWord);
    image[3] = static_cast<std::uint8_t>(timebaseWord >> 8);
    return image;
  }

  std::shared_ptr<sim::tg::SimulatedTg> AttachTg(const sim::tg::CalImage& image) {
    sim::tg::AccessorySetup setup;
    setup.calibration = image;
    return sim::tg::AttachAccessory(setup).model;
  }

  // Reduces the frames to their bytes, in order, so that comparing whole lists also catches a
  // missing, extra or misplaced command.
  std::vector<Bytes> TgCommands(const sim::tg::SimulatedTg& tg) {
    std::vector<Bytes> out;
    for (const sim::tg::Frame& frame : tg.Frames()) out.push_back(frame.bytes);
    return out;
  }

  std::string folder_;
};

TEST_F(TgLink, ReadsTheImageOnceAndCachesItBesideTheFolder) {
  const auto tg = AttachTg(Image(false, 32768));
  {
    // The scope destroys the first link before the second is made, so the second cannot lean on
    // anything the first object held.
    kq::DeviceInterface link;
    ASSERT_TRUE(link.TG().Connect());
    EXPECT_TRUE(link.TG().CalibrationLoaded());
    EXPECT_EQ(tg->EepromReads(), 1024);
  }
  FILE* cache = std::fopen(CachePath().c_str(), "rb");
  ASSERT_NE(cache, nullptr);
  std::fclose(cache);
  kq::DeviceInterface link;
  ASSERT_TRUE(link.TG().Connect());
  EXPECT_EQ(tg->EepromReads(), 1024) << "the cache served the second connection";
}

TEST_F(TgLink, AnAccessoryWithoutCalibrationIsNotCached) {
  sim::tg::CalImage blank;
  // Byte 0 becomes neither of the model codes that Image writes.
  blank.fill(0x80);
  AttachTg(blank);
  kq::DeviceInterface link;
  ASSERT_TRUE(link.TG().Connect());
  EXPECT_FALSE(link.TG().CalibrationLoaded());
  // A level of -20 gives -5 - (-20) = 15.
  EXPECT_EQ(link.TG().GetBestAttenSetting(1e9, -20, -1), 15) << "trunc(-5 - level)";
  EXPECT_EQ(std::fopen(CachePath().c_str(), "rb"), nullptr);
}

TEST_F(TgLink, CommandsCarryTheKqStatusesAndTheTimebaseRatio) {
  struct Case {
    const char* name;
    bool tk30;
    std::uint16_t timebaseWord;
    std::function<int(kq::TGInterface&)> call;
    int status;
    std::vector<Bytes> commands;
  };
  // Frequencies travel in tens of hertz, low byte first: 1e9 Hz is 100,000,000, or 0x05F5E100,
  // sent as 00 E1 F5 05. The sweep's 5e4 Hz becomes 5000, or 0x1388, sent as 88 13 00 00. Lambdas
  // that end in return 0 have no status to check, so their rows test the commands alone.
  const Case cases[] = {
      {"frequency in tens of hertz", false, 32768,
       [](kq::TGInterface& tg) { tg.SetTGFreq(1e9); return 0; }, 0, {{'F', 0x00, 0xE1, 0xF5, 0x05}}},
      // Ratio 1.0000001: 100,000,010 tens of hertz.
      {"timebase word 32868", false, 32868,
       [](kq::TGInterface& tg) { tg.SetTGFreq(1e9); return 0; }, 0, {{'F', 0x0A, 0xE1, 0xF5, 0x05}}},
      {"timebase word out of range", false, 40000,
       [](kq::TGInterface& tg) { tg.SetTGFreq(1e9); return 0; }, 0, {{'F', 0x00, 0xE1, 0xF5, 0x05}}},
      {"TK10 attenuation", false, 32768, [](kq::TGInterface& tg) { tg.SetTGAtten(30); return 0; }, 0, {{'A', 0x1E}}},
      {"TK30 attenuation in half steps", true, 32768,
       [](kq::TGInterface& tg) { tg.SetTGAtten(30); return 0; }, 0, {{'A', 0x3C}}},
      {"TK10 has no reference input", false, 32768, [](kq::TGInterface& tg) { return tg.SetRef(2); },
       kqInvalidParameterErr, {}},
      {"TK30 reference output", true, 32768, [](kq::TGInterface& tg) { return tg.SetRef(1); }, 0, {{'R', 2}}},
      {"TK30 reference input", true, 32768, [](kq::TGInterface& tg) { return tg.SetRef(2); }, 0, {{'R', 1}}},
      {"TK30 unknown reference mode", true, 32768, [](kq::TGInterface& tg) { return tg.SetRef(3); },
       kqInvalidParameterErr, {}},
      // The reference mode does not change the correction of frequencies.
      {"TK30 frequency with the reference out", true, 32868,
       [](kq::TGInterface& tg) { tg.SetRef(1); tg.SetTGFreq(1e9); return 0; }, 0,
       {{'R', 2}, {'F', 0x0A, 0xE1, 0xF5, 0x05}}},
      {"sweep arming", false, 32768, [](kq::TGInterface& tg) { tg.TGSweep(1e9, 5e4, 201); return 0; }, 0,
       {{'S', 0x00, 0xE1, 0xF5, 0x05}, {'T', 0x88, 0x13, 0x00, 0x00}, {'G', 201, 0}}},
  };
  for (const Case& c : cases) {
    const auto tg = AttachTg(Image(c.tk30, c.timebaseWord));
    {
      kq::DeviceInterface link;
      ASSERT_TRUE(link.TG().Connect()) << c.name;
      // Drops the traffic that Connect caused, leaving the frames of the call under test.
      tg->ClearFrames();
      EXPECT_EQ(c.call(link.TG()), c.status) << c.name;
      EXPECT_EQ(TgCommands(*tg), c.commands) << c.name;
    }
    // The cases share one serial number, so a cache left here would hand the next case this one's
    // model and timebase word.
    std::remove(CachePath().c_str());
    sim::ftdi::ResetBus();
  }
}

TEST_F(TgLink, OutputIsClampedToTheModelsRangeAndNeedsAnAccessory) {
  kq::DeviceInterface link;
  EXPECT_FALSE(link.TG().Connect());
  double hz = 0.0;
  double dBm = 0.0;
  EXPECT_EQ(link.TG().SetTgFreqAmpl(1e9, -20), kqTgNotConnectedErr);
  EXPECT_EQ(link.TG().GetTgFreqAmpl(&hz, &dBm), kqTgNotConnectedErr);
  EXPECT_EQ(link.TG().SetRef(0), kqTgNotConnectedErr);

  AttachTg(Image(false, 32768));
  ASSERT_TRUE(link.TG().Connect());
  // Both values are out of range: 5e9 comes down to 4.4e9 and 0 to -10. The read-back must give
  // the values applied, not those asked for.
  EXPECT_EQ(link.TG().SetTgFreqAmpl(5e9, 0), kqParameterClamped);
  EXPECT_EQ(link.TG().GetTgFreqAmpl(&hz, &dBm), 0);
  EXPECT_EQ(hz, 4.4e9);
  EXPECT_EQ(dBm, -10.0);
  EXPECT_EQ(link.TG().SetTgFreqAmpl(1e9, -20), 0);
}

}  // namespace
}  // namespace kq_test
