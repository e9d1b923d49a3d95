// The wz tracking-generator link against the simulated accessory: finding
// and opening it, its commands as the accessory decodes them, reference
// modes, clamping, levelling-table upload and the parking at disconnect.

#include "wz/tests/accessory/tg_fixture.h"
#include "instrument/base/system_time.h"

namespace wz_test {
namespace {

TEST_F(TgLinkTest, WithoutAnAccessoryEveryCallSaysNotFound) {
  wz::TGInterface link;
  EXPECT_FALSE(link.Connect());
  EXPECT_FALSE(link.IsConnected());
  double hz = 0.0;
  EXPECT_EQ(link.SetTgFreqAmpl(1e9, -20.0), wzTrackingGeneratorNotFound);
  EXPECT_EQ(link.GetTgFreqAmpl(&hz, nullptr), wzTrackingGeneratorNotFound);
  EXPECT_EQ(link.SetRef(0), wzTrackingGeneratorNotFound);
  // SendSLIP answers with an FTDI status, while the calls above give the library's own codes.
  EXPECT_EQ(link.SendSLIP(1, 6), FT_INVALID_HANDLE);
  EXPECT_TRUE(link.Disconnect());
}

TEST_F(TgLinkTest, FindsTheAccessoryAmongOtherBridgesAndConfiguresIt) {
  sim::ftdi::BridgeSetup analyzer;
  analyzer.productId = 0x6001;
  analyzer.product = "Vantrel A";
  analyzer.serial = "00000001";
  const int other = sim::ftdi::AttachBridge(analyzer);
  const sim::tg::Accessory accessory = Attach(NarrowImage());

  wz::TGInterface& link = Connect();
  EXPECT_FALSE(sim::ftdi::StateOf(other, 0).open);
  const sim::ftdi::ChannelState state = sim::ftdi::StateOf(accessory.bridge, 0);
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.baudRate, 25000);
  // The latency timer is how long an FTDI chip may hold back a short packet. The calibration read
  // waits for 1024 four-byte answers, so 2 ms costs at most about 2 s in all, where the usual 16
  // ms could cost 16 s.
  EXPECT_EQ(state.latencyMs, 2);
  EXPECT_EQ(state.readTimeoutMs, 1000);
  EXPECT_EQ(state.writeTimeoutMs, 1000);
  EXPECT_EQ(link.SerialNumber(), 12345678);
  EXPECT_TRUE(link.Connect()) << "already connected";
}

TEST_F(TgLinkTest, AnAccessoryThatCannotBeOpenedLeavesTheLinkNotConnected) {
  const sim::tg::Accessory accessory = Attach(NarrowImage());
  sim::ftdi::SetOpenRefused(accessory.bridge, true);
  wz::TGInterface link;
  EXPECT_FALSE(link.Connect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(link.SetTgFreqAmpl(1e9, -20.0), wzTrackingGeneratorNotFound);
  // Frames(true) includes the EEPROM reads, so an empty list means that nothing at all was sent.
  EXPECT_TRUE(accessory.model->Frames(true).empty());
}

TEST_F(TgLinkTest, FrequencyWordsCarryTheTimebaseFactorUnlessTheReferenceIsShared) {
  sim::tg::CalImage image = NarrowImage();
  instrument::StoreLE16(image.data() + 2, 33768);  // factor 1.000001
  Attach(image);
  wz::TGInterface& link = Connect();
  TakeFrames();

  // 1e9 Hz times 1.000001 is 1,000,001,000 Hz, sent in units of 10 Hz with the low byte first.
  link.SetTGFreq(1e9);
  // 100,000,100 tens of hertz: 0x05F5E164.
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'F', 0x64, 0xE1, 0xF5, 0x05}}));
  ASSERT_EQ(link.SetRef(1), 0);
  EXPECT_TRUE(TakeFrames().empty()) << "the narrow model switches nothing";
  link.SetTGFreq(1000001920.0);  // 0x05F5E1C0: the low byte is the frame end, escaped
  // The accessory logs the frame with its escapes undone, so C0 stands plain here. Were the factor
  // still applied, the word would be 100,000,292 and its low byte 24.
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'F', 0xC0, 0xE1, 0xF5, 0x05}}));
}

TEST_F(TgLinkTest, ReferenceModesByModel) {
  Attach(NarrowImage());
  wz::TGInterface& narrow = Connect();
  TakeFrames();
  EXPECT_EQ(narrow.SetRef(2), wzNotSupportedErr);
  EXPECT_FALSE(narrow.ReferenceLocked());
  EXPECT_EQ(narrow.SetRef(1), 0);
  EXPECT_TRUE(narrow.ReferenceLocked());
  EXPECT_TRUE(TakeFrames().empty());
  // Both accessories have the same serial. If the cache file stayed, the second link would load
  // the narrow image from it and treat the wide model as narrow.
  ForgetAccessory();

  Attach(WideImage());
  wz::TGInterface& wide = Connect();
  TakeFrames();
  struct Case {
    int mode;
    int status;
    std::vector<Bytes> frames;
    bool locked;
  };
  // The mode is not the byte sent: mode 1 sends 2 and mode 2 sends 1. The order of the rows
  // matters, as the refused mode 3 must leave the lock that mode 2 set.
  const Case cases[] = {{1, 0, {{'R', 2}}, true},
                        {0, 0, {{'R', 0}}, false},
                        {2, 0, {{'R', 1}}, true},
                        {3, wzInvalidParameterErr, {}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(wide.SetRef(c.mode), c.status) << c.mode;
    EXPECT_EQ(TakeFrames(), c.frames) << c.mode;
    EXPECT_EQ(wide.ReferenceLocked(), c.locked) << c.mode;
  }
}

TEST_F(TgLinkTest, OutputRequestsAreClampedToTheModelsRange) {
  Attach(BlankImage());  // uncalibrated: setting = trunc(-5 - level)
  wz::TGInterface& link = Connect();
  TakeFrames();
  struct Case {
    double hz, level;
    int status;
    std::uint32_t tens;
    std::uint8_t setting;
    double storedHz, storedLevel;
  };
  // The limits are 10 Hz to 4.4 GHz and -30 to -10 dBm. In the third row 1 Hz becomes 10 Hz, sent
  // as 1, and -5 dBm becomes -10, so the setting is -5 + 10 = 5. The getter returns the clamped
  // values, not those asked for.
  const Case cases[] = {
      {5e9, -20.0, wzAdjustedParameter, 440000000, 15, 4.4e9, -20.0},
      {1e9, -40.0, wzAdjustedParameter, 100000000, 25, 1e9, -30.0},
      {1.0, -5.0, wzAdjustedParameter, 1, 5, 10.0, -10.0},
      {1e9, -20.0, wzNoError, 100000000, 15, 1e9, -20.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link.SetTgFreqAmpl(c.hz, c.level), c.status) << c.hz;
    Bytes frequency = {'F', 0, 0, 0, 0};
    instrument::StoreLE32(frequency.data() + 1, c.tens);
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{frequency, {'A', c.setting}})) << c.hz;
    double hz = 0.0, level = 0.0;
    EXPECT_EQ(link.GetTgFreqAmpl(&hz, &level), 0);
    EXPECT_EQ(hz, c.storedHz);
    EXPECT_EQ(level, c.storedLevel);
  }
  // A NaN has no nearest limit to be clamped to, so it is refused before a frame goes out.
  EXPECT_EQ(link.SetTgFreqAmpl(NAN, -20.0), wzInvalidParameterErr);
  EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(TgLinkTest, EveryCommandPausesSixMilliseconds) {
  Attach(BlankImage());
  wz::TGInterface& link = Connect();
  const uint64_t before = instrument::GetSystemTicks();
  link.SetTgFreqAmpl(1e9, -20.0);
  // One request sends two commands, F and A, so the fake clock moves on by 2 * 6 ms.
  EXPECT_EQ(instrument::GetSystemTicks() - before, 12u);
}

TEST_F(TgLinkTest, AttenuationAndSweepCommands) {
  Attach(WideImage());
  wz::TGInterface& wide = Connect();
  TakeFrames();
  wide.SetTGAtten(30);
  wide.TGSweep(1.000000095e9, 12345.6, 401);  // 100,000,009.5 and 1,234.56 tens
  // The wide model's attenuator counts half decibels, so 30 dB is sent as 60. Fractions of 10 Hz
  // are cut off, not rounded: 100,000,009.5 ends in 09 and 1,234.56 becomes 1234 = 0x04D2. The
  // point count 401 = 0x0191 takes two bytes, low byte first.
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'A', 60},
                                              {'S', 0x09, 0xE1, 0xF5, 0x05},
                                              {'T', 0xD2, 0x04, 0x00, 0x00},
                                              {'G', 0x91, 0x01}}));
}

TEST_F(TgLinkTest, LevellingRunsGoUpHighByteFirst) {
  Attach(BlankImage());
  wz::TGInterface& link = Connect();
  TakeFrames();
  ASSERT_EQ(link.LoadALC(0, -30.0, 1e6, 1e6, 300), 0);
  ASSERT_EQ(link.LoadALC(1, -10.0, 1e6, 1e6, 2), 0);
  EXPECT_EQ(link.Alc(0).runs, 1);
  EXPECT_EQ(link.WriteALC(0), FT_OK);
  EXPECT_EQ(link.WriteALC(1), FT_OK);
  // Uncalibrated, the setting does not depend on frequency, so each table is a single run: -5 + 30
  // = 25 and -5 + 10 = 5. The last run counts one point more, so 300 points give 301 = 0x012D and
  // 2 give 3. The byte after L is 0 for both tables, so it does not tell them apart.
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'L', 0, 25, 0x01, 0x2D}, {'L', 0, 5, 0x00, 0x03}}));
}

TEST_F(TgLinkTest, DisconnectParksTheOutputAndReleasesTheChannel) {
  const sim::tg::Accessory accessory = Attach(WideImage());
  wz::TGInterface& link = Connect();
  TakeFrames();
  EXPECT_TRUE(link.Disconnect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(sim::ftdi::StateOf(accessory.bridge, 0).open);
  // Parking sets frequency 0 and 60 half-decibel steps, the same 30 dB as SetTGAtten(30). The log
  // belongs to the simulated accessory and can still be read after the channel has closed.
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'F', 0, 0, 0, 0}, {'A', 60}}));
  // Destroying a link parks a connected accessory the same way.
  Connect();
  TakeFrames();
  link_.reset();
  EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{{'F', 0, 0, 0, 0}, {'A', 60}}));
}

}  // namespace
}  // namespace wz_test
