/*
 * Opens transports on simulated units and sends them commands, comparing what the host reports
 * with what the unit itself recorded. The first group covers opening: which unit a serial number
 * selects, who may claim it, and what closing does to queued commands. The second queues a
 * command, waits until the transport is idle and only then reads the status or the flash buffer,
 * because the transport answers commands on its own thread. Failures are injected through the bus
 * or the unit's fault settings.
 */
#include "wz/core/transport/device_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "sim/wz/cal_image_builder.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/tests/transport/transport_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::usb::Bus;
using sim::wz::Model;

using DeviceInterfaceOpen = TransportTest;

// A WZ50A with another serial number is plugged in first in each round, so a transport that took
// the first unit on the bus would report the wrong type. The revision is nonzero only for type 2.
TEST_F(DeviceInterfaceOpen, OpensEachModelWithItsTypeAndRevision) {
  struct Case {
    Model model;
    int32_t type;
    int32_t revision;
  };
  for (const Case c : {Case{Model::kWZ50A, 1, 0}, Case{Model::kWZ50C1, 2, 1},
                       Case{Model::kWZ50C2, 2, 2}, Case{Model::kWZ50D, 3, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    Bus::UnplugAll();
    Plug(Model::kWZ50A, 10000009);
    Plug(c.model, 10000001);
    const DeviceInterface transport(10000001);
    EXPECT_EQ(transport.State(), DeviceInterface::kStateOpen);
    EXPECT_EQ(transport.GetDeviceType(), c.type);
    EXPECT_EQ(transport.WZ50CRev(), c.revision);
    EXPECT_TRUE(transport.IsIdle());
  }
}

// Three ways to fail: 10000001 is not plugged in, 1000002 has seven characters instead of eight,
// and 10000003 is claimed elsewhere. A transport that failed to open is not idle either, so a
// caller must check the state and not wait for idleness.
TEST_F(DeviceInterfaceOpen, FailsForAbsentOddOrUnclaimableUnits) {
  sim::wz::UnitOptions odd;
  odd.serial = "1000002";
  sim::wz::UsbUnit::Plug(odd);
  sim::wz::UnitOptions held;
  held.serial = "10000003";
  sim::usb::Bus::SetClaimedByAnotherProgram(*sim::wz::UsbUnit::Plug(held), true);
  for (int32_t serial : {10000001, 1000002, 10000003}) {
    SCOPED_TRACE(serial);
    DeviceInterface transport(serial);
    EXPECT_EQ(transport.State(), DeviceInterface::kStateClosed);
    EXPECT_EQ(transport.GetDeviceType(), 0);
    EXPECT_FALSE(transport.IsIdle());
    EXPECT_FALSE(transport.WaitUntilIdle());
    EXPECT_FALSE(transport.AddCommand(Opcode(kOpPreset, 2)));
  }
  // A unit that was not claimed is not taken for open.
  int32_t count = 0;
  ASSERT_EQ(GetSerialNumberList(nullptr, nullptr, &count), wzNoError);
  // The unit held by another program is still listed, since only units open in this process are
  // left out. The seven-character serial is not.
  EXPECT_EQ(count, 1);
}

// The claim lasts as long as the transport object: the second one fails while the first is in
// scope, and a third succeeds once the block has ended.
TEST_F(DeviceInterfaceOpen, AUnitHasOneTransportAtATime) {
  Plug(Model::kWZ50C2, 10000001);
  {
    const DeviceInterface first(10000001);
    ASSERT_EQ(first.State(), DeviceInterface::kStateOpen);
    const DeviceInterface second(10000001);
    EXPECT_EQ(second.State(), DeviceInterface::kStateClosed);
  }
  const DeviceInterface again(10000001);
  EXPECT_EQ(again.State(), DeviceInterface::kStateOpen);
}

// Units must be tracked by something steadier than their place in the device list. Otherwise the
// newcomer would be taken for the open unit and hidden, and the open one would be listed again.
TEST_F(DeviceInterfaceOpen, AnOpenUnitStaysOpenWhenTheDeviceListShifts) {
  const auto first = Plug(Model::kWZ50A, 10000001);
  Plug(Model::kWZ50C2, 10000002);
  const DeviceInterface open(10000002);
  ASSERT_EQ(open.State(), DeviceInterface::kStateOpen);
  // The unit before it leaves and another arrives: the open unit moves up the
  // list and the new one takes the place it had.
  Bus::Unplug(*first);
  Plug(Model::kWZ50D, 10000003);
  int32_t serials[kMaxListedUnits] = {};
  int32_t count = 0;
  ASSERT_EQ(GetSerialNumberList(serials, nullptr, &count), wzNoError);
  // Two units are plugged in, but 10000002 is open and so not counted.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(serials[0], 10000003);
  const DeviceInterface newcomer(10000003);
  EXPECT_EQ(newcomer.State(), DeviceInterface::kStateOpen);
  const DeviceInterface twice(10000002);
  EXPECT_EQ(twice.State(), DeviceInterface::kStateClosed);
}

// The block ends without waiting for idleness, so the destructor has to let the thread send what
// is still queued before it releases the unit.
TEST_F(DeviceInterfaceOpen, ACommandQueuedBeforeCloseStillReachesTheUnit) {
  const auto unit = Plug(Model::kWZ50D, 10000004);
  {
    DeviceInterface transport(10000004);
    ASSERT_TRUE(transport.AddCommand(Sweep({{16, 8}})));
    // The slot frees once the sweep is taken; the standby waits behind it.
    DeviceCommand standby = Opcode(kOpPowerState);
    standby.SetU8(kPowerStateOffset, 1);
    ASSERT_TRUE(transport.AddCommand(standby));
  }
  const std::vector<sim::wz::CommandPacket> received = unit->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].opcode, sim::wz::kPowerState);
  EXPECT_EQ(received[1].powerState, 1);
}

using DeviceInterfaceCommands = TransportTest;

TEST_F(DeviceInterfaceCommands, ReadsFlashPages) {
  sim::wz::CalImageOptions image;
  image.model = Model::kWZ50C1;
  image.serial = 10000001;
  sim::wz::UnitOptions options;
  options.model = Model::kWZ50C1;
  options.calibrationImage = sim::wz::BuildCalibrationImage(image);
  const auto unit = sim::wz::UsbUnit::Plug(options);
  DeviceInterface transport(10000001);
  ASSERT_EQ(transport.State(), DeviceInterface::kStateOpen);

  for (uint16_t page : {8, 9, 0, 48}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(transport.AddCommand(Opcode(kOpReadFlashPage, page)));
    ASSERT_TRUE(transport.WaitUntilIdle());
    EXPECT_EQ(transport.TransferStatus(), 0);
    // The unit's own copy of the page is the reference, so this holds for pages inside and outside
    // the calibration image alike.
    const std::vector<uint8_t> expected = unit->FlashPage(page);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), transport.FlashBuf()));
  }
  // Page 8 starts with the calibration header: the serial number.
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpReadFlashPage, 8)));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_TRUE(std::equal(options.calibrationImage.begin(), options.calibrationImage.begin() + 0x10000,
                         transport.FlashBuf()));

  // A read that returns fewer bytes than a page is reported as a connection error, although the
  // unit is still plugged in.
  sim::wz::UnitFaults shortRead;
  shortRead.shortFlashRead = true;
  unit->SetFaults(shortRead);
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpReadFlashPage, 9)));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), wzDeviceConnectionErr);
  // The status belongs to one command.
  unit->SetFaults({});
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpReadFlashPage, 9)));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), 0);
}

// The largest entry is 0x8000 + 7 * 200 = 34168, which fits 16 bits. All entries differ, so a
// shifted or reordered table would not compare equal.
TEST_F(DeviceInterfaceCommands, WritesTheCoreBandBiasOfAWZ50DOnly) {
  std::array<uint16_t, 201> table;
  for (int i = 0; i < 201; ++i) table[i] = static_cast<uint16_t>(0x8000 + 7 * i);

  const auto wz50d = Plug(Model::kWZ50D, 10000004);
  DeviceInterface transport(10000004);
  ASSERT_EQ(transport.State(), DeviceInterface::kStateOpen);
  EXPECT_EQ(transport.WriteCoreBandBias(table.data()), wzNoError);
  EXPECT_EQ(wz50d->CoreBandBias(), table);
  uint16_t readBack[201];
  // Writing is supported on this model but reading back is not, so the check of the written table
  // goes through the simulated unit.
  EXPECT_EQ(transport.GetCoreBandBias(readBack), wzNotSupportedErr);
  EXPECT_TRUE(transport.HasGeneratedCBB());

  Plug(Model::kWZ50C2, 10000002);
  DeviceInterface wz50c(10000002);
  ASSERT_EQ(wz50c.State(), DeviceInterface::kStateOpen);
  EXPECT_EQ(wz50c.WriteCoreBandBias(table.data()), wzNotSupportedErr);

  // The transport object outlives its unit; a write after the unit has left returns an error to
  // the caller directly.
  Bus::Unplug(*wz50d);
  EXPECT_EQ(transport.WriteCoreBandBias(table.data()), wzDeviceConnectionErr);
}

TEST_F(DeviceInterfaceCommands, FlashWritesAndErasesCarryTheirGuards) {
  const auto unit = Plug(Model::kWZ50A, 10000001);
  DeviceInterface transport(10000001);
  ASSERT_EQ(transport.State(), DeviceInterface::kStateOpen);
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpEraseFlash)));  // no guard: ignored
  ASSERT_TRUE(transport.WaitUntilIdle());
  // The first byte of page 0 is still there, so the erase without a guard had no effect, and no
  // error is expected from it.
  EXPECT_EQ(unit->FlashPage(0)[0], 'C');
  DeviceCommand erase = Opcode(kOpEraseFlash);
  erase.SetU32(kEraseGuardOffset, kFlashEraseGuard);
  ASSERT_TRUE(transport.AddCommand(erase));
  // Writes count in pages of 256 bytes and reads in pages of 0x10000, so write page 2048 starts at
  // 2048 * 256 = 8 * 0x10000, the start of read page 8.
  DeviceCommand write = Opcode(kOpWriteFlashPage, 2048);  // the first 256 bytes of page 8
  write.SetU16(kWriteGuardOffset, kFlashWriteGuard);
  for (int i = 0; i < 256; ++i) write.SetU8(kFlashDataOffset + i, static_cast<uint8_t>(i));
  // The write is queued without waiting for the erase. The result depends on commands running in
  // the order they were added, as an erase that ran last would wipe the data.
  ASSERT_TRUE(transport.AddCommand(write));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), 0);
  const std::vector<uint8_t> page = unit->FlashPage(8);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(page[i], i);
  // Erased flash reads 0xFF: the write touched its 256 bytes and nothing after them.
  EXPECT_EQ(page[256], 0xFF);
  EXPECT_EQ(unit->FlashPage(0)[0], 0xFF);
}

// A stalled command is reported as a time-out, and the unit sends no pairs because the sweep never
// reached it. With the unit unplugged, AddCommand still accepts the command; the failure shows
// only in the transfer status.
TEST_F(DeviceInterfaceCommands, ACommandThatCannotBeWrittenFails) {
  const auto unit = Plug(Model::kWZ50C2, 10000002);
  DeviceInterface transport(10000002);
  ASSERT_EQ(transport.State(), DeviceInterface::kStateOpen);
  Bus::InjectFault(*unit, sim::wz::kCommandEndpoint,
                   sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
  ASSERT_TRUE(transport.AddCommand(Sweep({{16, 4}})));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), wzUSBTimeoutErr);
  EXPECT_EQ(unit->PairsSent(), 0u);

  Bus::Unplug(*unit);
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpPreset, 2)));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), wzDeviceConnectionErr);
}

// The old transport is still in scope when the second one opens, so its claim must not carry over
// to the restarted unit.
TEST_F(DeviceInterfaceCommands, PresetRestartsTheUnit) {
  const auto unit = Plug(Model::kWZ50C2, 10000002);
  DeviceInterface transport(10000002);
  ASSERT_EQ(transport.State(), DeviceInterface::kStateOpen);
  ASSERT_TRUE(transport.AddCommand(Opcode(kOpPreset, 2)));
  ASSERT_TRUE(transport.WaitUntilIdle());
  EXPECT_EQ(transport.TransferStatus(), 0);
  // It came back as a new device, which the transport no longer holds.
  const DeviceInterface reopened(10000002);
  EXPECT_EQ(reopened.State(), DeviceInterface::kStateOpen);
}

}  // namespace
}  // namespace wz_test
