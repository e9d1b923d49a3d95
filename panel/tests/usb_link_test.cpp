/*
 * Drives the USB link against a simulated analyzer and compares the exact command bytes the unit
 * decoded. Commands and replies pass over two channels of the bridge: channel 1 carries the line
 * settings checked after opening, channel 0 the sample data. The link remembers what it last sent,
 * so the tests clear the command log at chosen points and then count what a call adds. InitUSB has
 * to succeed before any other call on the link.
 */
#include <gtest/gtest.h>

#include <vector>

#include "panel/core/usb_interface.h"
#include "panel/tests/panel_fixture.h"
#include "sim/ftdi/bus.h"
#include "sim/kq/fixtures.h"

namespace panel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using panel::CUSBInterface;

class PanelUsbLinkTest : public panel_test::PanelFixture {
 protected:
  // Clears the log after opening, so that the set-up commands InitUSB sends don't count in the
  // tests that follow.
  void Open() {
    AttachUnit({{915e6, 0.5}});
    link_ = std::make_unique<CUSBInterface>();
    ASSERT_TRUE(link_->InitUSB());
    ClearCommands();
  }
  std::unique_ptr<CUSBInterface> link_;
};

TEST_F(PanelUsbLinkTest, OpenReadsTheSerialAndSetsTheUnitUp) {
  AttachUnit();
  CUSBInterface link;
  ASSERT_TRUE(link.InitUSB());
  EXPECT_EQ(link.serialNumber, panel_test::kSerial);
  EXPECT_EQ(link.openError, 0);
  const std::vector<Bytes> expected = {{'L', 0x00, 0x00, 0x4C, 0x42}, {'I', 0x00, 0x75}, {'I', 0x38, 0x03},
                                       {'I', 0x00, 0x74},            {'I', 0x00, 0x70}, {'I', 0x38, 0x00}};
  // The whole list is compared, so an extra, missing or reordered set-up command fails here.
  EXPECT_EQ(Commands(), expected);
  EXPECT_EQ(sim::ftdi::StateOf(unit_->Bridge(), 1).baudRate, 46667);
  EXPECT_EQ(sim::ftdi::StateOf(unit_->Bridge(), 1).latencyMs, 2);
}

TEST_F(PanelUsbLinkTest, OpenWithoutAnAnalyzerFails) {
  CUSBInterface link;
  EXPECT_FALSE(link.InitUSB());
  EXPECT_EQ(link.openError, panel::kOpenFailed);
  EXPECT_EQ(link.dataContext, nullptr);
}

// A bridge that is present but refuses to open gives the same error code as no analyzer at all.
TEST_F(PanelUsbLinkTest, OpenOfAClaimedBridgeFails) {
  AttachUnit();
  sim::ftdi::SetOpenRefused(unit_->Bridge(), true);
  CUSBInterface link;
  EXPECT_FALSE(link.InitUSB());
  EXPECT_EQ(link.openError, panel::kOpenFailed);
}

// The attenuation is rounded to 5 dB steps before it is compared with the last one sent: 12.4 / 5
// = 2.48 sends 2, 12.6 / 5 = 2.52 sends 3, and the second 12.6 sends nothing.
TEST_F(PanelUsbLinkTest, SettingsAlreadySentAreNotSentAgain) {
  Open();
  link_->SetAtten(12.4);
  link_->SetAtten(12.6);
  link_->SetAtten(12.6);
  link_->SetHighSensitivity();
  link_->SetMidSensitivity();
  link_->SetDecimation(4);
  link_->SetDecimation(4);
  link_->PreampOnOff(1);
  link_->PreampOnOff(1);
  link_->SwitchClockTo(0);
  const std::size_t afterFirstClock = Commands().size();
  link_->SwitchClockTo(0);
  const std::vector<Bytes> expected = {{'A', 2},          {'A', 3},           {'I', 0x06, 0x00},
                                       {'I', 0x0C, 0x80}, {'I', 0x0C, 0x00},  {'I', 0x0E, 19},
                                       {'M', 1},          {'C', 8}};
  const std::vector<Bytes> got = Commands();
  // Only the start of the log is compared, as the clock switch may send more after its first
  // command; this check keeps the iterator range below within the log.
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<Bytes>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(got.size(), afterFirstClock);
  EXPECT_EQ(link_->GetSensitivity(), 1);
  EXPECT_EQ(link_->clockSelect, 0);
}

// The external divider takes the doublings first, up to 3, and the synthesizer the rest. In each
// case doublings = 3 + synth + external: 7 is 3 + 1 + 3, and 10 is 3 + 4 + 3.
TEST_F(PanelUsbLinkTest, LowBandDividerSplit) {
  Open();
  struct Case {
    int doublings, synth, external;
  };
  for (const Case& c : {Case{5, 1, 1}, Case{7, 1, 3}, Case{10, 4, 3}, Case{4, 1, 0}}) {
    ClearCommands();
    link_->SetLOLB(200 + c.doublings, 1, 7, c.doublings);
    const std::vector<Bytes> got = Commands();
    ASSERT_EQ(got.size(), 4u) << c.doublings;
    // The synthesizer's share sits from bit 20 up, where the base word has zeros: 1 gives
    // 0x009641BC, sent highest byte first.
    const std::uint32_t r4 = 0x008641BCu + (static_cast<std::uint32_t>(c.synth) << 20);
    EXPECT_EQ(got[0], (Bytes{'L', static_cast<std::uint8_t>(r4 >> 24), static_cast<std::uint8_t>(r4 >> 16),
                             static_cast<std::uint8_t>(r4 >> 8), static_cast<std::uint8_t>(r4)}))
        << c.doublings;
    EXPECT_EQ(got[1], (Bytes{'D', static_cast<std::uint8_t>(c.external)})) << c.doublings;
  }
  // The high band sets the shared external divider to 4: the low band's
  // last words go out again.
  link_->SetLOHB(230, 1, 7, 0);
  ClearCommands();
  // These are the arguments of the loop's last case (200 + 4), so without the high-band call
  // between them nothing would be sent. Keep that case last in the list.
  link_->SetLOLB(204, 1, 7, 4);
  EXPECT_EQ(Commands().size(), 4u);
  ClearCommands();
  link_->SetLOLB(204, 1, 7, 4);
  EXPECT_TRUE(Commands().empty());
}

// SLIP framing: 0xC0 ends a frame, so inside one it travels as DB DC, and 0xDB as DB DD. The empty
// send adds a lone 0xC0, which makes the tail 7 bytes long.
TEST_F(PanelUsbLinkTest, FramingEscapesAndTerminates) {
  Open();
  link_->commandBuffer[0] = 'I';
  link_->commandBuffer[1] = 0xC0;
  link_->commandBuffer[2] = 0xDB;
  link_->SendSLIP(3);
  link_->SendSLIP(0);
  const Bytes wire = unit_->Wire();
  const Bytes tail(wire.end() - 7, wire.end());
  EXPECT_EQ(tail, (Bytes{'I', 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xC0}));
}

// The capture command counts blocks of 512 samples: 16384 / 512 = 0x20 and 65536 / 512 = 0x80.
// Nothing may stay queued afterwards, or the next capture would begin with old samples.
TEST_F(PanelUsbLinkTest, CaptureSizes) {
  Open();
  std::vector<int> I(65536), Q(65536);
  EXPECT_EQ(link_->GetSomeData(I.data(), Q.data(), 16384), 0);
  EXPECT_EQ(Commands().back(), (Bytes{'S', 0x20}));
  EXPECT_EQ(link_->GetSomeData(I.data(), Q.data(), 65536), 0);
  EXPECT_EQ(Commands().back(), (Bytes{'S', 0x80}));
  EXPECT_EQ(sim::ftdi::StateOf(unit_->Bridge(), 0).pendingToHost, 0u);
  // A capture cut short is reported, not used.
  unit_->LimitDataBytes(1000);
  EXPECT_EQ(link_->GetSomeData(I.data(), Q.data(), 512), panel::kCaptureFailed);
}

TEST_F(PanelUsbLinkTest, PacketReadsReportShortPackets) {
  Open();
  std::vector<int> I(512), Q(512);
  link_->commandBuffer[0] = 'N';
  link_->commandBuffer[1] = 100;
  link_->commandBuffer[2] = 0;
  link_->commandBuffer[3] = 100;
  link_->commandBuffer[4] = 0;
  link_->SendSLIPNoSleep(5);
  EXPECT_EQ(link_->GetPartialData(I.data(), Q.data()), 1);
  // The single command above supplies one packet, which the first read used up.
  EXPECT_EQ(link_->GetPartialData(I.data(), Q.data()), panel::kShortPacketRead);
}

TEST_F(PanelUsbLinkTest, TemperatureAndExternalReference) {
  Open();
  EXPECT_FLOAT_EQ(link_->ReadTemp(), 25.0f);
  EXPECT_EQ(link_->GetExtRef(0), 0);  // the unit reports no reference
  EXPECT_EQ(link_->extRefInUse, 0);
  // The clock command is the last one sent even though no reference was found.
  EXPECT_EQ(Commands().back(), (Bytes{'C', 2}));
}

}  // namespace

namespace {

class PanelUnitMemoryTest : public panel_test::PanelFixture {};

TEST_F(PanelUnitMemoryTest, CalibrationEepromReadTwice) {
  sim::kq::KqSetup setup = sim::kq::KQ10Setup(5);
  setup.serial = std::to_string(panel_test::kSerial);
  // Copied before the setup is moved into the simulated unit, which leaves nothing to compare with
  // afterwards.
  const std::vector<std::uint8_t> expected = setup.eeprom;
  unit_ = sim::kq::AttachKq(std::move(setup)).model;
  CUSBInterface link;
  ASSERT_TRUE(link.InitUSB());
  std::vector<unsigned char> image(4096);
  link.ReadCalTable(image.data());
  // Vector equality also compares lengths, so the unit's EEPROM image has to be exactly 4096
  // bytes.
  EXPECT_EQ(image, expected);
}

}  // namespace
}  // namespace panel_test
