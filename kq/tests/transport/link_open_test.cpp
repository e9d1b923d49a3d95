// Discovery of the attached analyzers, opening and configuring the two
// channels, the identity queries, the port cycle and the close.

#include <cstring>

#include "kq/tests/transport/link_fixture.h"
#include "sim/tg/simulated_tg.h"

namespace kq_test {
namespace {

struct Listing {
  int serials[8] = {};
  int data[8] = {};
  int command[8] = {};
  int count = 0;
};

Listing List() {
  Listing list;
  kq::DeviceInterface::GetVantrelDevices(list.serials, list.data, list.command, &list.count);
  return list;
}

class LinkOpen : public LinkFixture {};

TEST_F(LinkOpen, DiscoveryListsTheFreeUnitsWithTheirChannelPairs) {
  EXPECT_EQ(List().count, 0) << "nothing attached";
  sim::tg::AttachAccessory({});
  EXPECT_EQ(List().count, 0) << "an accessory is not an analyzer";
  kq::DeviceInterface unopened;
  EXPECT_EQ(unopened.Initialize(), -1) << "a single channel cannot be an analyzer";

  Attach(sim::kq::KQ10Setup());  // list entries 1 (A) and 2 (B)
  Attach(sim::kq::KQ30Setup());  // 3 and 4
  Listing list = List();
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.serials[0], 12345678) << "the channel letter after the 8 digits is cut";
  EXPECT_EQ(list.data[0], 1);
  EXPECT_EQ(list.command[0], 2);
  EXPECT_EQ(list.serials[1], 23456789);
  EXPECT_EQ(list.data[1], 3);
  EXPECT_EQ(list.command[1], 4);

  Open(12345678, 2);
  list = List();
  ASSERT_EQ(list.count, 1) << "a unit open in this process is not listed";
  EXPECT_EQ(list.serials[0], 23456789);
  EXPECT_EQ(unopened.Initialize(), 1) << "the first free pair";
  EXPECT_TRUE(sim::ftdi::StateOf(units_[1].bridge, 0).open);
}

TEST_F(LinkOpen, AUnitWithoutItsCommandChannelIsListedButCannotBeOpened) {
  sim::tg::AttachAccessory({});
  sim::ftdi::BridgeSetup lone;
  lone.productId = 0x6001;
  lone.product = "Vantrel A";
  lone.serial = "11112222";
  lone.channels = {nullptr};
  sim::ftdi::AttachBridge(lone);
  const Listing list = List();
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.command[0], -1);
  kq::DeviceInterface link;
  EXPECT_EQ(link.InitializeWithFTDIIndex(list.data[0], list.command[0]), -1);
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkOpen, OpenConfiguresBothChannelsAndSendsTheStartSequence) {
  const sim::kq::Unit& unit = Attach(sim::kq::KQ10Setup());
  const Listing list = List();
  kq::DeviceInterface link;
  ASSERT_EQ(link.InitializeWithFTDIIndex(list.data[0], list.command[0]), 1);

  const sim::ftdi::ChannelState data = sim::ftdi::StateOf(unit.bridge, 0);
  const sim::ftdi::ChannelState command = sim::ftdi::StateOf(unit.bridge, 1);
  EXPECT_TRUE(data.open);
  EXPECT_EQ(data.latencyMs, 16);
  EXPECT_EQ(data.readTimeoutMs, 1000);
  EXPECT_EQ(command.baudRate, 46667);
  EXPECT_EQ(command.latencyMs, 2);
  EXPECT_EQ(command.readTimeoutMs, 5000);
  EXPECT_EQ(command.writeTimeoutMs, 5000);

  const std::vector<Bytes> expected = {
      {'3'}, {'3'}, {'3'},                         // silence a stream left running
      {'L', 0x00, 0x00, 0x4C, 0x42},               // low-noise register word
      {'I', 0x00, 0x75}, {'I', 0x38, 0x03}, {'I', 0x00, 0x74}, {'I', 0x00, 0x70}, {'I', 0x38, 0x00},
      {'L', 0x08, 0x00, 0x83, 0x21},               // modulus 100
  };
  EXPECT_EQ(Commands(), expected);

  Unit().ClearFrames();
  EXPECT_EQ(link.InitializeWithFTDIIndex(list.data[0], list.command[0]), 1);
  EXPECT_TRUE(Commands().empty()) << "an open link sends nothing";
}

TEST_F(LinkOpen, AChannelThatCannotBeOpenedLeavesTheLinkClosedAfterTenTries) {
  const sim::kq::Unit& unit = Attach(sim::kq::KQ10Setup());
  const Listing list = List();
  sim::ftdi::SetOpenRefused(unit.bridge, true);
  kq::DeviceInterface link;
  const std::uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(link.InitializeWithFTDIIndex(list.data[0], list.command[0]), -1);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(instrument::GetSystemTicks() - before, 9u * 250) << "nine waits between ten attempts";
  sim::ftdi::SetOpenRefused(unit.bridge, false);
  EXPECT_EQ(link.InitializeWithFTDIIndex(list.data[0], list.command[0]), 1);
}

TEST_F(LinkOpen, ReportsSerialNumberAndFirmwareText) {
  kq::DeviceInterface& link = OpenKQ10();
  char serial[9];
  link.GetSerialNumber(serial);
  EXPECT_STREQ(serial, "12345678");

  char firmware[16];
  link.GetFirmwareVersion(firmware);
  EXPECT_STREQ(firmware, "VANTREL 2 12000") << "all 16 bytes came: the last becomes the NUL";
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'V'}}));

  Unit().AnswerReplies(0);
  link.GetFirmwareVersion(firmware);
  EXPECT_STREQ(firmware, "") << "no answer: an empty text, not the last one";
  link.SetAtten(0);  // any command: the channel's time-outs are back to 5 s
  EXPECT_EQ(sim::ftdi::StateOf(units_[0].bridge, 1).readTimeoutMs, 5000);
}

TEST_F(LinkOpen, ModelTypeSetsTheAttenuatorStep) {
  struct Case {
    int type;
    bool kq30;
    double step;
  };
  for (const Case c : {Case{1, false, 5.0}, Case{2, false, 5.0}, Case{3, true, 10.0}, Case{4, true, 10.0}}) {
    kq::DeviceInterface link;
    EXPECT_EQ(link.AttenStepDb(), 5.0);
    link.SetDeviceType(c.type);
    EXPECT_EQ(link.IsKQ30(), c.kq30) << c.type;
    EXPECT_EQ(link.AttenStepDb(), c.step) << c.type;
  }
}

TEST_F(LinkOpen, PortCycleAndShutdownCloseTheLink) {
  kq::DeviceInterface& link = OpenKQ10();
  const std::uint64_t before = instrument::GetSystemTicks();
  link.CycleThePorts();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_GE(instrument::GetSystemTicks() - before, 2500u);
  EXPECT_EQ(sim::ftdi::StateOf(units_[0].bridge, 0).resets, 1);
  EXPECT_FALSE(sim::ftdi::StateOf(units_[0].bridge, 1).open);

  link_.reset();
  kq::DeviceInterface& reopened = Open(12345678, 2);
  reopened.Shutdown();
  EXPECT_FALSE(reopened.IsOpen());
  EXPECT_FALSE(sim::ftdi::StateOf(units_[0].bridge, 0).open);
  EXPECT_EQ(List().count, 1) << "closed: listed again";
}

}  // namespace
}  // namespace kq_test
