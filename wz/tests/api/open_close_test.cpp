// Opening, closing and presetting simulated WZ50s through the exports.

#include <gtest/gtest.h>

#include <thread>

#include "sim/wz/command_packet.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/tests/api/unit_fixture.h"
#include "instrument/tests/support/usb_unit_faults.h"
#include "instrument/base/system_time.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

using WzOpen = UnitTest;

// Each case plugs one unit, opens it and closes it again. A status such as wzUncalibratedDevice or
// wzInvalidCalData is a warning here: the open still hands out number 0, and the serial, firmware
// and type queries must work on it.
TEST_F(WzOpen, OpensEachModelWithTheStatusItsCalibrationGives) {
  struct Case {
    const char* name;
    Model model;
    bool calibrated;
    bool corruptChecksum;
    wzStatus expected;
    int32_t type;
  };
  for (const Case& c : {Case{"50A", Model::kWZ50A, true, false, wzNoError, 1},
                        Case{"50A uncalibrated", Model::kWZ50A, false, false, wzNoError, 1},
                        Case{"50C rev 1", Model::kWZ50C1, true, false, wzNoError, 2},
                        Case{"50C uncalibrated", Model::kWZ50C2, false, false, wzUncalibratedDevice, 2},
                        Case{"50D", Model::kWZ50D, true, false, wzNoError, 3},
                        Case{"50D bad checksum", Model::kWZ50D, true, true, wzInvalidCalData, 3},
                        // Without tables the checksum is not looked at.
                        Case{"50D uncalibrated", Model::kWZ50D, false, true, wzUncalibratedDevice, 3}}) {
    SCOPED_TRACE(c.name);
    // wzOpenDevice takes no serial number, so the previous case's unit has to leave the bus or it
    // could be the one opened.
    sim::usb::Bus::UnplugAll();
    sim::wz::CalImageOptions image;
    image.calibrated = c.calibrated;
    image.corruptChecksum = c.corruptChecksum;
    image.firmware = 0x0312;
    Plug(c.model, 12345678, image);
    int32_t device = -1;
    ASSERT_EQ(wzOpenDevice(&device), c.expected);
    // Number 0 comes back in each case because the previous pass closed its device. A close that
    // kept the number would show up here.
    ASSERT_EQ(device, 0);
    int32_t value = 0;
    EXPECT_EQ(wzGetSerialNumber(device, &value), wzNoError);
    EXPECT_EQ(value, 12345678);
    EXPECT_EQ(wzGetFirmwareVersion(device, &value), wzNoError);
    EXPECT_EQ(value, 0x0312);
    EXPECT_EQ(wzGetDeviceType(device, &value), wzNoError);
    EXPECT_EQ(value, c.type);
    EXPECT_EQ(wzCloseDevice(device), wzNoError);
    // The first close released the number, so the second must report it as not open rather than
    // succeed quietly.
    EXPECT_EQ(wzCloseDevice(device), wzDeviceNotOpenErr);
  }
}

TEST_F(WzOpen, WZ50DIsPoweredOnGetsItsCoreBandBiasAndGoesToStandbyAtClose) {
  const auto unit = Plug(Model::kWZ50D, 10000004);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDeviceBySerialNumber(&device, 10000004), wzNoError);
  // Counted straight after the open with no wait: the power command must have been written by the
  // time the open returns.
  const auto power = Commands(*unit, sim::wz::kPowerState);
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(power[0].powerState, 0);
  // The bias is compared entry by entry, indexes 0 to 200, and stops at the first mismatch so that
  // one wrong offset does not print 201 failures.
  const auto bias = unit->CoreBandBias();
  for (int i = 0; i < 201; ++i) ASSERT_EQ(bias[static_cast<size_t>(i)], sim::wz::FixtureCoreBandBias(i)) << i;
  // Every calibration page was read, then the ports configured.
  const auto reads = Commands(*unit, sim::wz::kReadFlashPage);
  ASSERT_EQ(reads.size(), 12u);
  // The twelve reads must run in order from page 8 to page 19, so a skipped, repeated or swapped
  // page fails at its index.
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].page, 8 + i);
  // The port command may still be queued when the open returns, hence a bounded wait instead of a
  // direct count.
  EXPECT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 1));

  ASSERT_EQ(wzCloseDevice(device), wzNoError);  // the transport has ended: everything was written
  // The last packet can only be taken after the close, since until then the interface thread may
  // still be appending. Power state 0 was sent at open, 1 is the standby sent at close.
  const sim::wz::CommandPacket last = unit->Received().back();
  EXPECT_EQ(last.opcode, sim::wz::kPowerState);
  EXPECT_EQ(last.powerState, 1);
}

TEST_F(WzOpen, WZ50AOpensWithItsIFSelfCalibrationSweep) {
  const auto unit = Plug(Model::kWZ50A, 10000001);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  // The number of sweeps is left open, but each must account for 288 / 16 = 18 buffer pairs: one
  // sweep means 18 pairs sent, two mean 36.
  const auto selfCal = Commands(*unit, sim::wz::kSelfCalSweep);
  ASSERT_FALSE(selfCal.empty());
  EXPECT_EQ(selfCal[0].sweepBlocks, 288u);  // 288 steps of one block
  // The self-calibration's data were drained: the unit owes nothing.
  EXPECT_EQ(unit->PairsSent(), 288u / 16 * selfCal.size());
  // This model reads 8 pages where the WZ50D reads 12.
  EXPECT_EQ(Commands(*unit, sim::wz::kReadFlashPage).size(), 8u);
}

TEST_F(WzOpen, AFailedCalibrationReadFailsTheOpenOfEveryModel) {
  for (Model model : {Model::kWZ50A, Model::kWZ50C2, Model::kWZ50D}) {
    SCOPED_TRACE(static_cast<int>(model));
    sim::usb::Bus::UnplugAll();
    const auto unit = Plug(model, 10000002);
    // The fault is set after plugging and before the open, and the test never clears it. The open
    // is expected to fail even after the preset.
    sim::wz::UnitFaults faults;
    faults.shortFlashRead = true;
    unit->SetFaults(faults);
    // Starts at a plausible number so that the -1 below proves the failed open overwrote it.
    int32_t device = 5;
    const wzStatus status = wzOpenDevice(&device);
    EXPECT_LT(status, wzNoError);
    EXPECT_EQ(device, -1);
    // The unit was preset for the retry, and no number stays taken.
    EXPECT_FALSE(Commands(*unit, sim::wz::kPreset).empty());
    // An empty slot 0 means the next open can take that number.
    EXPECT_EQ(wz::Devices().At(0), nullptr);
  }
}

TEST_F(WzOpen, NothingAttachedFailsAfterTheRetryPause) {
  // The fixture's fake clock supplies these ticks, so the 3000 tick pause is measured without the
  // test really waiting for it.
  const uint64_t before = instrument::GetSystemTicks();
  int32_t device = 3;
  EXPECT_EQ(wzOpenDevice(&device), wzDeviceNotOpenErr);
  EXPECT_EQ(device, -1);
  EXPECT_GE(instrument::GetSystemTicks() - before, 3000u);
  EXPECT_EQ(wzOpenDevice(nullptr), wzNullPtrErr);
  EXPECT_EQ(wzOpenDeviceBySerialNumber(&device, 10000001), wzDeviceNotOpenErr);
}

// Hands the WZ exports to the test scenarios shared between instruments, together with the status
// and text that a failed open gives here.
instrument_test::OpenExports WzOpenExports() {
  return instrument_test::ExportsOf(wzDeviceNotOpenErr, "Device not open", wzOpenDeviceBySerialNumber,
                                     wzCloseDevice, wzGetErrorString);
}

// The callback holds its own shared pointer, which keeps the unit alive as long as the callback
// exists, and reads the description when called.
instrument_test::UnitFaults Faults(const std::shared_ptr<sim::wz::UsbUnit>& unit, int32_t serial) {
  return instrument_test::UsbUnitFaults(unit, serial, [unit] { return unit->Description(); });
}

TEST_F(WzOpen, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  // One constant serves both the plugged unit and the fault helper, which must name the same
  // serial number.
  constexpr int32_t kSerial = 10000001;
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(WzOpenExports(),
                                                            Faults(Plug(Model::kWZ50C2, kSerial), kSerial));
}

// Here the open's "none found" is also a bad device number's status: the
// text a failed open gave must not stick to it.
TEST_F(WzOpen, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  constexpr int32_t kSerial = 10000001;
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(WzOpenExports(),
                                                                  Faults(Plug(Model::kWZ50C2, kSerial), kSerial));
}

TEST_F(WzOpen, AnOpenUnitIsNeitherListedNorOpenedTwice) {
  Plug(Model::kWZ50C2, 10000001);
  Plug(Model::kWZ50D, 10000002);
  int32_t serials[8] = {};
  int32_t types[8] = {};
  int32_t count = 0;
  ASSERT_EQ(wzGetSerialNumberList2(serials, types, &count), wzNoError);
  ASSERT_EQ(count, 2);
  // The second unit plugged is the second listed, and type 3 is the WZ50D as in the table of the
  // first test.
  EXPECT_EQ(serials[1], 10000002);
  EXPECT_EQ(types[1], 3);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDeviceBySerialNumber(&device, 10000002), wzNoError);
  ASSERT_EQ(wzGetSerialNumberList(serials, &count), wzNoError);
  ASSERT_EQ(count, 1);
  // With the second unit open, the list closes up and the remaining unit stands at index 0.
  EXPECT_EQ(serials[0], 10000001);
  int32_t again = -1;
  // The status is the same as for a serial number that is not attached at all.
  EXPECT_EQ(wzOpenDeviceBySerialNumber(&again, 10000002), wzDeviceNotOpenErr);
  EXPECT_EQ(wzGetSerialNumberList(serials, nullptr), wzNullPtrErr);
}

TEST_F(WzOpen, EightNumbersAtMostAndConcurrentOpensTakeDifferentOnes) {
  // Serial numbers 10000010 to 10000018. The loops below open the first eight, which uses up the
  // numbers 0 to 7.
  for (int32_t i = 0; i < 9; ++i) Plug(Model::kWZ50C2, 10000010 + i);
  int32_t first = -1;
  int32_t second = -1;
  wzStatus firstStatus = wzDeviceNotOpenErr;
  wzStatus secondStatus = wzDeviceNotOpenErr;
  // Each thread asks for its own serial number, so the two compete only for a device number, not
  // for a unit.
  std::thread a([&] { firstStatus = wzOpenDeviceBySerialNumber(&first, 10000010); });
  std::thread b([&] { secondStatus = wzOpenDeviceBySerialNumber(&second, 10000011); });
  // Both joins must come before the checks, because the threads write plain variables without a
  // lock.
  a.join();
  b.join();
  ASSERT_EQ(firstStatus, wzNoError);
  ASSERT_EQ(secondStatus, wzNoError);
  EXPECT_NE(first, second);
  for (int32_t i = 2; i < 8; ++i) {
    int32_t device = -1;
    ASSERT_EQ(wzOpenDeviceBySerialNumber(&device, 10000010 + i), wzNoError);
  }
  const auto ninth = Plug(Model::kWZ50D, 10000099);
  int32_t device = 5;
  EXPECT_EQ(wzOpenDeviceBySerialNumber(&device, 10000099), wzDeviceNotOpenErr);
  EXPECT_EQ(device, -1);
  EXPECT_TRUE(ninth->Received().empty());  // no transport was made for it
  // Freeing 3 while the other seven stay taken leaves exactly one number for the next open, so the
  // unit refused above now succeeds with it.
  ASSERT_EQ(wzCloseDevice(3), wzNoError);
  EXPECT_EQ(wzOpenDeviceBySerialNumber(&device, 10000099), wzNoError);
  EXPECT_EQ(device, 3);  // the lowest free number
}

TEST_F(WzOpen, PresetRestartsTheUnitAndPresetFullReopensIt) {
  const auto unit = Plug(Model::kWZ50C2, 10000001);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  // A plain preset only queues its command and leaves the device open, so the test waits for the
  // unit to receive it.
  ASSERT_EQ(wzPreset(device), wzNoError);
  EXPECT_TRUE(WaitForCommands(*unit, sim::wz::kPreset, 1));
  EXPECT_NE(wz::Devices().At(device), nullptr);  // the number stays taken
  // Closed so that the full preset below starts from a fresh open.
  ASSERT_EQ(wzCloseDevice(device), wzNoError);

  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  const uint64_t before = instrument::GetSystemTicks();
  // The number is passed by pointer because the reopen writes one back. The unit gets its restart
  // pause of at least 3000 ticks, again on the fake clock.
  ASSERT_EQ(wzPresetFull(&device), wzNoError);
  EXPECT_GE(instrument::GetSystemTicks() - before, 3000u);
  EXPECT_EQ(device, 0);
  int32_t serial = 0;
  EXPECT_EQ(wzGetSerialNumber(device, &serial), wzNoError);
  EXPECT_EQ(serial, 10000001);
  // Valid numbers run from 0 to 7, so 8 is the first one past the table.
  int32_t bad = 8;
  EXPECT_EQ(wzPresetFull(&bad), wzDeviceNotOpenErr);
  EXPECT_EQ(wzPresetFull(nullptr), wzNullPtrErr);
}

TEST_F(WzOpen, PresetFullReopensAUnitWhoseHeaderIsBlank) {
  // The calibration header holds no serial number: the unit is found again by
  // the one it reports on USB.
  sim::wz::CalImageOptions image;
  image.blankHeader = true;
  Plug(Model::kWZ50C2, 10000007, image);
  int32_t device = -1;
  // A blank header does not fail the open or even give a warning. It shows only in later calls:
  // the serial query and the initiate both return wzInvalidDeviceErr.
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  int32_t serial = 0;
  EXPECT_EQ(wzGetSerialNumber(device, &serial), wzInvalidDeviceErr);
  EXPECT_EQ(wzInitiate(device, 0, 0), wzInvalidDeviceErr);
  ASSERT_EQ(wzPresetFull(&device), wzNoError);
  EXPECT_EQ(device, 0);
  // Read from the device object, since the serial number export refuses this unit.
  EXPECT_EQ(wz::Devices().At(device)->TransportSerial(), 10000007);
}

}  // namespace
}  // namespace wz_test
