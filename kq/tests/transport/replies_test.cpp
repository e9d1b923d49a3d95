// Commands with replies: the decoded values, and what a missing or short
// reply gives (never a value made of stale bytes). The EEPROM and flash
// reads return the unit's bytes, and fail rather than return a partial
// image.

#include "kq/tests/transport/link_fixture.h"

namespace kq_test {
namespace {

class Replies : public LinkFixture {};

TEST_F(Replies, TemperatureIsASignedThirteenBitWordInSixteenths) {
  struct Case {
    std::uint16_t word;
    double celsius;
  };
  for (const Case c : {Case{0x1FF0, -1.0}, Case{0x0190, 25.0}, Case{0xE190, 25.0}, Case{0x1000, -256.0}}) {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.temperatureWord = c.word;
    kq::DeviceInterface& link = OpenKQ10(setup);
    double celsius = 99.0;
    EXPECT_TRUE(link.ReadTemp(&celsius)) << c.word;
    EXPECT_EQ(celsius, c.celsius) << c.word;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(Replies, MissingOrShortRepliesAreReportedNotDecoded) {
  kq::DeviceInterface& link = OpenKQ10();
  link.SetVoltageReadback(true);
  Unit().ShortenReplies(1);
  double celsius = 99.0;
  EXPECT_FALSE(link.ReadTemp(&celsius));
  EXPECT_EQ(celsius, 99.0);
  EXPECT_EQ(link.GetUSBVoltage(), 5.0f) << "one byte of two: no reading";
  Unit().ShortenReplies(-1);
  EXPECT_NEAR(link.GetUSBVoltage(), 4.95f, 1e-6);
  Unit().AnswerReplies(0);
  EXPECT_EQ(link.GetUSBVoltage(), 5.0f);
  EXPECT_FALSE(link.CheckKQ30Timebase());
  EXPECT_TRUE(std::isnan(link.KQ30ReadLNACurrent()));
}

TEST_F(Replies, TypeOneHasNoSensorAndUnitsWithoutReadbackAreNotAsked) {
  kq::DeviceInterface& link = OpenKQ10();
  link.SetDeviceType(1);
  double celsius = 99.0;
  EXPECT_TRUE(link.ReadTemp(&celsius));
  EXPECT_EQ(celsius, 0.0);
  link.SetVoltageReadback(false);
  EXPECT_EQ(link.GetUSBVoltage(), 5.0f);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Replies, KQ30QueriesDecodeTheirWords) {
  sim::kq::KqSetup setup = sim::kq::KQ30Setup();
  setup.timebaseWord = 66;
  setup.currentWord = 1000;
  setup.voltageWord = 0x0300;
  kq::DeviceInterface& link = OpenKQ30(setup);
  link.SetVoltageReadback(true);
  EXPECT_TRUE(link.CheckKQ30Timebase());
  EXPECT_NEAR(link.KQ30ReadLNACurrent(), 161.1f, 1e-3);
  EXPECT_NEAR(link.KQ30ReadDeviceCurrent(), 1289.0f, 1e-2);
  EXPECT_NEAR(link.GetUSBVoltage(), 4.95f, 1e-6);
  const std::vector<Bytes> expected = {{'R', 'x'}, {'R', 'a'}, {'R', 'o'}, {'R', 'u'}};
  EXPECT_EQ(Commands(), expected);
}

TEST_F(Replies, ExternalReferenceIsSwitchedOnlyWhenTheUnitReportsOne) {
  struct Case {
    const char* name;
    bool present;
    bool answered;
    int result;
    std::vector<Bytes> commands;
  };
  const Case cases[] = {
      {"present", true, true, 1, {{'C', 2}, {'C', 1}}},
      {"absent", false, true, 0, {{'C', 2}}},
      {"no answer", true, false, 0, {{'C', 2}}},
  };
  for (const Case& c : cases) {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.externalReference = c.present;
    kq::DeviceInterface& link = OpenKQ10(setup);
    if (!c.answered) Unit().AnswerReplies(0);
    EXPECT_EQ(link.SetExtRef(), c.result) << c.name;
    EXPECT_EQ(Commands(), c.commands) << c.name;
    Unit().ClearFrames();
    EXPECT_EQ(link.SetExtRef(), c.result) << c.name << ": asked again until set";
    EXPECT_EQ(Commands().empty(), c.result == 1) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(Replies, BroadbandSegmentReadsItsValues) {
  kq::DeviceInterface& link = OpenKQ30();
  std::uint8_t values[6] = {};
  EXPECT_TRUE(link.DoBBSweepSegment(0, 9, values, false));
  EXPECT_EQ(Bytes(values, values + 6), (Bytes{0, 0, 1, 0, 2, 0}));
  EXPECT_FALSE(link.DoBBSweepSegment(0, 9, values, true)) << "asked for 12 bytes, 6 came";
}

TEST_F(Replies, EepromReadReturnsTheUnitsImage) {
  kq::DeviceInterface& link = OpenKQ10();
  Bytes image(4096);
  ASSERT_TRUE(link.ReadQvxFile(image.data()));
  EXPECT_EQ(image, sim::kq::KQ10Setup().eeprom);
  EXPECT_EQ(Commands().size(), 2u * 1024) << "two passes that agree: no third reading";
  EXPECT_EQ(Commands()[1], (Bytes{'E', 0xFF, 0x01, 0x04, 0x00}));
  EXPECT_EQ(Commands()[1023], (Bytes{'E', 0xFF, 0x01, 0xFC, 0x0F}));
}

TEST_F(Replies, EepromWordsThatDifferAreReadAThirdTime) {
  const Bytes expected = sim::kq::KQ10Setup().eeprom;
  for (const bool thirdAnswered : {true, false}) {
    kq::DeviceInterface& link = OpenKQ10();
    // The first ten words of the first pass come one byte short, so their
    // last byte keeps the first pass's fill and differs from the second.
    Unit().ShortenReplies(3, 10);
    if (!thirdAnswered) Unit().AnswerReplies(2048);
    Bytes image(4096);
    EXPECT_EQ(link.ReadQvxFile(image.data()), thirdAnswered);
    const std::vector<Bytes> commands = Commands();
    ASSERT_GT(commands.size(), 2048u);
    EXPECT_EQ(commands[2048], (Bytes{'E', 0xFF, 0x01, 0x00, 0x00})) << "word 0 read again";
    if (thirdAnswered) {
      EXPECT_EQ(image, expected);
      EXPECT_LE(commands.size(), 2048u + 10);
    } else {
      EXPECT_EQ(commands.size(), 2049u) << "the first unanswered third reading ends the read";
    }
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(Replies, AnEepromThatStopsAnsweringGivesNoImage) {
  kq::DeviceInterface& link = OpenKQ10();
  Unit().AnswerReplies(1500);  // the second pass stops half-way
  Bytes image(4096);
  EXPECT_FALSE(link.ReadQvxFile(image.data()));
  // Two unanswered words in a row end the read, rather than hundreds more
  // reply time-outs.
  EXPECT_EQ(Commands().size(), 1024u + 476 + 2);
}

TEST_F(Replies, FlashDumpDeliversEachModelsBlock) {
  {
    kq::DeviceInterface& link = OpenKQ10();
    Bytes eeprom(4096);
    Bytes block(kq::DeviceInterface::kKQ10BlockBytes);
    const std::uint64_t before = instrument::GetSystemTicks();
    ASSERT_TRUE(link.ReadBinFile(eeprom.data(), block.data(), false));
    EXPECT_EQ(instrument::GetSystemTicks() - before, 0u) << "sent without the pause";
    const Bytes flash = sim::kq::KQ10Setup().flash;
    EXPECT_EQ(eeprom, sim::kq::KQ10Setup().eeprom);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), flash.begin() + 4096));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{{'E', 0x55, 0xAA, 0x03, 114}}));
  }
  link_.reset();
  units_.clear();
  sim::ftdi::ResetBus();
  kq::DeviceInterface& link = OpenKQ30();
  Bytes block(kq::DeviceInterface::kKQ30BlockBytes);
  ASSERT_TRUE(link.ReadBinFile(nullptr, block.data(), true));
  const Bytes flash = sim::kq::KQ30Setup().flash;
  EXPECT_TRUE(std::equal(block.begin(), block.end(), flash.begin()));
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'E', 0x55, 0xAA, 0x03, 141}}));
}

TEST_F(Replies, AShortFlashDumpIsAFailure) {
  kq::DeviceInterface& link = OpenKQ30();
  Unit().LimitDataBytes(100000);
  Bytes block(kq::DeviceInterface::kKQ30BlockBytes, 0xEE);
  EXPECT_FALSE(link.ReadBinFile(nullptr, block.data(), true));
}

}  // namespace
}  // namespace kq_test
