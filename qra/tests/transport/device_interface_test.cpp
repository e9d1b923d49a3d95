// The USB transport against the simulated generator: discovery, the command
// stream in whole 32 KiB blocks, the status word, the vendor requests and
// the sticky error.

#include "qra/core/transport/device_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/qra/simulated_generator.h"
#include "sim/usb/bus.h"
#include "instrument/base/clock_test_hooks.h"

namespace qra_test {
namespace {

using qra::DeviceInterface;
using qra::StatusWord;
using qra::USBDeviceInfo;
using sim::qra::Model;
using sim::qra::SimulatedGenerator;

class DeviceInterfaceTest : public ::testing::Test {
 protected:
  // The clock and the simulated bus are shared by the whole process, so TearDown has to undo both,
  // or a unit left plugged in would show up in the next test's device list.
  void SetUp() override { instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000); }
  void TearDown() override {
    sim::usb::Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }
  // The caller gets a handle to the same unit that the bus serves, for setting its conditions and
  // reading back what it received. Some tests drop the result and still expect the unit to be
  // found.
  std::shared_ptr<SimulatedGenerator> Plug(Model model, const char* serial) {
    auto unit = std::make_shared<SimulatedGenerator>(model, serial);
    sim::usb::Bus::Plug(unit, unit->Description());
    return unit;
  }
};

// Of the four units, the serials of 7 and 9 characters are left out. The others are listed in the
// order they were plugged in, with the serial read as a decimal number, so "00000042" is 42.
TEST_F(DeviceInterfaceTest, OnlyEightCharacterSerialsAreListedAndAClaimedUnitIsLeftOut) {
  Plug(Model::QRA50, "1234567");
  Plug(Model::QRA80, "00000042");
  Plug(Model::QRA50, "123456789");
  Plug(Model::QRA50, "00000007");
  std::vector<USBDeviceInfo> units = DeviceInterface::GetAllUSBDevices(false);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].serial, 42);
  EXPECT_EQ(units[0].type, QRA80);
  EXPECT_EQ(units[1].type, QRA50);

  DeviceInterface first, second;
  EXPECT_FALSE(first.Connect(1234567)) << "a 7-character serial never connects";
  ASSERT_TRUE(first.Connect(42));
  EXPECT_FALSE(second.Connect(42)) << "claimed by another transport of this process";
  // The first transport still holds 42, which leaves only 7.
  EXPECT_EQ(DeviceInterface::GetAllUSBDevices(true).size(), 1u);
  first.Disconnect();
  EXPECT_TRUE(second.Connect(42));
}

// One word is padded to a block of 8192 words, and 8193 words take two blocks, the second nearly
// all padding. The unit's record leaves out zero waits, so only the 8194 real words are counted.
TEST_F(DeviceInterfaceTest, CommandsGoOutInWholeBlocksPaddedWithZeroWaits) {
  auto unit = Plug(Model::QRA50, "00000050");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  const uint32_t flush = 0x29;
  usb.SendCommand(&flush, 1);
  std::vector<uint32_t> big(8193, 0x19);  // finish-timer words
  usb.SendCommand(big.data(), 8193);
  // Transfers run in the background, so the status and the unit's record are read only once this
  // has waited for them.
  usb.FinishCommands();
  EXPECT_EQ(usb.Status(), qraNoError);
  const std::vector<uint32_t> commands = unit->Commands();
  EXPECT_EQ(commands.size(), 1u + 8193u) << "the padding words are waits of nothing";
  EXPECT_FALSE(unit->StreamError());
  EXPECT_EQ(usb.ActiveXfers(), 0);
}

TEST_F(DeviceInterfaceTest, StatusWordGivesSignedTemperatureAndTheWaveformEcho) {
  // The temperature is sign and magnitude in sixteenths of a degree: 0x190 is 400, or 25 degrees,
  // and bit 12 makes it negative. Bit 14 is the waveform echo and bit 15 the flag.
  EXPECT_EQ(StatusWord::Decode(0x1190).celsius, -25.0f);
  EXPECT_FALSE(StatusWord::Decode(0x1190).waveformID);
  EXPECT_TRUE(StatusWord::Decode(0x4000).waveformID);
  EXPECT_TRUE(StatusWord::Decode(0x8000).flag);

  auto unit = Plug(Model::QRA80, "00000080");
  unit->SetTemperature(41.5f);
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(80));
  float celsius = 0;
  EXPECT_EQ(usb.DirectReadTemp(celsius), qraNoError);
  EXPECT_EQ(celsius, 41.5f);
}

TEST_F(DeviceInterfaceTest, RequestsWaitForTheLiveStatusReadInsteadOfFailing) {
  auto unit = Plug(Model::QRA50, "00000050");
  unit->SetFirmwareVersion(0x0207);
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  const uint32_t word = 0x29;
  usb.SendCommand(&word, 1);  // slot 0 begins the status read
  // No FinishCommands comes before this request, as that would end the status read that it has to
  // wait for.
  EXPECT_EQ(usb.FirmwareVersion(), 0x0207);
  EXPECT_EQ(usb.Status(), qraNoError);
  float celsius = 0;
  EXPECT_EQ(usb.DirectReadTemp(celsius), qraNoError);
  usb.FinishCommands();
  EXPECT_EQ(usb.Status(), qraNoError);
}

TEST_F(DeviceInterfaceTest, DacClockOf100MHzUsesBand6AndTheDecimalGrid) {
  auto unit = Plug(Model::QRA50, "00000050");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  usb.SetDACClock(100e6);
  // Pairs of register and value, compared in the order written, from the highest register down to
  // 0. Taken as high and low halves, registers 34 and 33 hold 8,000,000, and 32 and 31 hold
  // 2,000,000.
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {72, 5}, {47, 0x0208}, {34, 0x007A}, {33, 0x1200}, {32, 0x001E}, {31, 0x8480}, {30, 31}, {0, 0x0010}};
  EXPECT_EQ(unit->CdceWrites(), expected);
}

TEST_F(DeviceInterfaceTest, FlashPagesWriteClearingBitsOnlyReadBackAndErase) {
  auto unit = Plug(Model::QRA50, "00000050");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  std::vector<uint8_t> page(1024, 0x0F), read(1024);
  ASSERT_EQ(usb.WriteFlash(700, page.data()), qraNoError);
  // The second write goes over the first without an erase, so only bits set in both remain: 0x0F &
  // 0xF3 is 0x03.
  std::fill(page.begin(), page.end(), 0xF3);
  ASSERT_EQ(usb.WriteFlash(700, page.data()), qraNoError);
  ASSERT_EQ(usb.ReadFlash(700, read.data()), qraNoError);
  EXPECT_EQ(read, std::vector<uint8_t>(1024, 0x03));
  ASSERT_EQ(usb.ClearFlash(2), qraNoError);  // pages 512 to 767
  ASSERT_EQ(usb.ReadFlash(700, read.data()), qraNoError);
  EXPECT_EQ(read, std::vector<uint8_t>(1024, 0xFF));
  EXPECT_EQ(usb.ReadFlash(-1, read.data()), qraInvalidParameterErr);
}

TEST_F(DeviceInterfaceTest, SynthesizerLockPollEndsAndReportsWhetherItLocked) {
  auto unit = Plug(Model::QRA80, "00000080");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(80));
  uint32_t core = 0, cap = 0, dac = 0;
  ASSERT_TRUE(usb.GetCBBVals(core, cap, dac));
  EXPECT_EQ(core, 3u);
  EXPECT_EQ(cap, 0x5Au);
  EXPECT_EQ(dac, 0x123u);
  unit->SetSynthesizerNeverLocks(true);
  // A synthesizer that does not lock is told by the return value alone. It leaves the sticky error
  // unset, so the transport stays usable.
  EXPECT_FALSE(usb.GetCBBVals(core, cap, dac));
  EXPECT_EQ(usb.Status(), qraNoError);
}

TEST_F(DeviceInterfaceTest, AFailedTransferIsStickyAndLaterRequestsAreSkipped) {
  auto unit = Plug(Model::QRA50, "00000050");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  // The stall hits endpoint 0, which carries the vendor requests, so the firmware query fails
  // first and returns 0 as its version.
  sim::usb::Bus::InjectFault(*unit, 0, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
  EXPECT_EQ(usb.FirmwareVersion(), 0);
  EXPECT_EQ(usb.Status(), qraUSBTransferErr);
  EXPECT_EQ(usb.SetSpiMode(true), qraUSBTransferErr);
  EXPECT_FALSE(unit->SpiMode()) << "skipped: the unit never saw it";
  const uint32_t word = 0x29;
  usb.SendCommand(&word, 1);
  usb.FinishCommands();
  // The sticky error also stops the command stream: the word is dropped without reaching the unit,
  // although the fault was on the control endpoint.
  EXPECT_TRUE(unit->Commands().empty());
}

TEST_F(DeviceInterfaceTest, AShortBulkTransferSetsTheStickyError) {
  auto unit = Plug(Model::QRA50, "00000050");
  DeviceInterface usb;
  ASSERT_TRUE(usb.Connect(50));
  // This fault is on the stream endpoint. The transfer ends early rather than with an error
  // status, so the transport has to compare the length sent with the length asked for.
  sim::usb::Bus::InjectFault(*unit, 0x01, sim::usb::Fault::Shorten(1024));
  const uint32_t word = 0x29;
  usb.SendCommand(&word, 1);
  usb.FinishCommands();
  EXPECT_EQ(usb.Status(), qraUSBTransferErr);
}

}  // namespace
}  // namespace qra_test
