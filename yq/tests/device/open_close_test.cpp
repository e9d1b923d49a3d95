// Open, close and preset through the exports against simulated units: the
// device list, what an open leaves set up, the handle's life, a unit another
// program holds or this user may not open, the tenth open and opens racing
// on several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "instrument/tests/support/usb_unit_faults.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

using sim::yq::Program;
using sim::yq::UsbUnit;

constexpr int kOtherSerial = 31415926;

class OpenCloseTest : public DeviceTest {};

// The count goes in as the room in the array and comes back as the number of serials copied. The
// test takes it through 4, 1, 0 and -1 with two units plugged in, then opens one to see it drop
// off the list.
TEST_F(OpenCloseTest, DeviceListCopiesWhatFitsAndLeavesOutOpenUnits) {
  Plug(Program::kRun, SignedImage(), kSerial);
  Plug(Program::kBoot, SignedImage(), kOtherSerial);
  std::array<int, 4> serials{};
  int count = 4;
  ASSERT_EQ(yqGetDeviceList(serials.data(), &count), yqNoError);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(serials[0], kSerial);
  EXPECT_EQ(serials[1], kOtherSerial);

  // Room for one of the two units: the list is cut short and the status is still success, so the
  // status does not tell a caller that more are present.
  count = 1;
  ASSERT_EQ(yqGetDeviceList(serials.data(), &count), yqNoError);
  EXPECT_EQ(count, 1);
  count = 0;
  // A marker unlike the serials in use, so that a write into the array despite a count of 0 would
  // show.
  serials.fill(-7);
  ASSERT_EQ(yqGetDeviceList(serials.data(), &count), yqNoError);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(serials[0], -7);
  count = -1;
  ASSERT_EQ(yqGetDeviceList(serials.data(), &count), yqNoError);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(yqGetDeviceList(nullptr, &count), yqNullPtrErr);
  EXPECT_EQ(yqGetDeviceList(serials.data(), nullptr), yqNullPtrErr);

  int handle = -1;
  ASSERT_EQ(yqOpenDevice(&handle), yqNoError);
  // Set afresh because the call takes its room from here, and the calls above left -1 in it.
  count = 4;
  ASSERT_EQ(yqGetDeviceList(serials.data(), &count), yqNoError);
  ASSERT_EQ(count, 1) << "the open unit is not offered again";
  EXPECT_EQ(serials[0], kOtherSerial);
}

TEST_F(OpenCloseTest, OpenSetsTheUnitUpAndCloseEndsTheHandle) {
  const int handle = OpenUnit();
  ASSERT_EQ(handle, 0);

  int serial = 0;
  EXPECT_EQ(yqGetSerialNumber(handle, &serial), yqNoError);
  EXPECT_EQ(serial, kSerial);
  int major = -1, minor = -1, revision = -1;
  EXPECT_EQ(yqGetFirmwareVersion(handle, &major, &minor, &revision), yqNoError);
  const sim::yq::FirmwareVersion firmware;  // the simulated unit's
  EXPECT_EQ(major, firmware.major);
  EXPECT_EQ(minor, firmware.minor);
  EXPECT_EQ(revision, static_cast<int>(firmware.revision));
  // This and the mode below start at a value other than the expected one, so a getter that reports
  // success without writing anything fails the test.
  YqPowerState power = yqPowerStandby;
  EXPECT_EQ(yqGetPowerState(handle, &power), yqNoError);
  EXPECT_EQ(power, yqPowerOn);
  uint32_t date = 0;
  EXPECT_EQ(yqGetCalDate(handle, &date), yqNoError);
  EXPECT_EQ(date, kCalDate);
  YqMode mode = yqModeAudio;
  EXPECT_EQ(yqGetCurrentMode(handle, &mode), yqNoError);
  EXPECT_EQ(mode, yqModeIdle);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u) << "every word sent is one the unit acts on";
  EXPECT_GE(Analyzer().Sent().auxBlocks, 4) << "the open reads the unit's state";

  // Taken after the reads above, so the growth checked below comes from the close alone.
  const auto wordsBeforeClose = Analyzer().Commands().frontEndWords.size();
  ASSERT_EQ(yqCloseDevice(handle), yqNoError);
  EXPECT_GT(Analyzer().Commands().frontEndWords.size(), wordsBeforeClose) << "standby is sent";
  EXPECT_EQ(yqGetSerialNumber(handle, &serial), yqInvalidDeviceErr);
  EXPECT_EQ(yqCloseDevice(handle), yqInvalidDeviceErr);

  int again = -1;
  ASSERT_EQ(yqOpenDeviceBySerial(&again, kSerial), yqNoError) << "a closed unit opens again";
  // The close freed slot 0 and it is handed out again, so an old handle number can come to mean a
  // later open.
  EXPECT_EQ(again, 0);
}

// The handle starts at -1 and has to stay there through the refusals: a failed open leaves the
// caller's variable alone.
TEST_F(OpenCloseTest, FailedOpensFillNoSlot) {
  int handle = -1;
  EXPECT_EQ(yqOpenDevice(nullptr), yqNullPtrErr);
  EXPECT_EQ(yqOpenDeviceBySerial(nullptr, kSerial), yqNullPtrErr);
  EXPECT_EQ(yqOpenDevice(&handle), yqDeviceNotFoundErr);
  EXPECT_EQ(yqOpenDeviceBySerial(&handle, kSerial), yqDeviceNotFoundErr);
  EXPECT_EQ(handle, -1);

  // Getting handle 0 shows that the four failures above used up no slot.
  ASSERT_EQ(OpenUnit(), 0);
  EXPECT_EQ(yqOpenDeviceBySerial(&handle, kSerial), yqInvalidDeviceErr) << "already open in this process";
  EXPECT_EQ(handle, -1);
  int serial = 0;
  EXPECT_EQ(yqGetSerialNumber(0, &serial), yqNoError) << "the first handle is undisturbed";
  // Had the refused second open taken a slot, handle 1 would answer here.
  EXPECT_EQ(yqGetSerialNumber(1, &serial), yqInvalidDeviceErr);
}

instrument_test::OpenExports YqOpenExports() {
  return instrument_test::ExportsOf(yqDeviceNotFoundErr, "Device not found", yqOpenDeviceBySerial, yqCloseDevice,
                                     yqGetErrorString);
}

// The lambda keeps its own reference to the unit and asks for the running program when it is
// called, so the description follows a change of program and the unit lives at least as long as
// the lambda.
instrument_test::UnitFaults Faults(const std::shared_ptr<UsbUnit>& unit) {
  return instrument_test::UsbUnitFaults(unit, kSerial,
                                         [unit] { return sim::yq::Describe(unit->RunningProgram(), kSerial); });
}

// In its run program without a cached calibration: the unit a careless open
// would preset to read its flash.
TEST_F(OpenCloseTest, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  unit_ = Plug(Program::kRun);
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(YqOpenExports(), Faults(unit_));
}

TEST_F(OpenCloseTest, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  unit_ = Plug(Program::kRun);
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(YqOpenExports(), Faults(unit_));
}

TEST_F(OpenCloseTest, DamagedCalibrationOpensWithAWarningAndAValidHandle) {
  Image image = SignedImage();
  image[0x100002] ^= 0x10;  // a table byte: the checksum no longer matches
  // With the cached copy gone, the damaged bytes have to come from the unit. A file that does not
  // exist is no error for remove.
  std::filesystem::remove(CachePath());
  unit_ = Plug(Program::kBoot, image);
  int handle = -1;
  // The status is a warning, not a refusal: the handle is filled in and its slot is in use, so a
  // caller still has to close it.
  ASSERT_EQ(yqOpenDeviceBySerial(&handle, kSerial), yqInvalidCalData);
  int serial = 0;
  EXPECT_EQ(yqGetSerialNumber(handle, &serial), yqNoError);
}

TEST_F(OpenCloseTest, PresetRestartsTheUnitInItsBootProgramAndEndsTheHandle) {
  const int handle = OpenUnit();
  ASSERT_GE(handle, 0);
  // Puts the unit into a measuring mode first, so the preset is tried from there and not from
  // idle.
  ASSERT_EQ(yqConfigure(handle, yqModeIQStreaming), yqNoError);
  ASSERT_EQ(yqPresetDevice(handle), yqNoError);
  EXPECT_EQ(unit_->Requests().presets, 1);
  EXPECT_EQ(unit_->RunningProgram(), Program::kBoot);
  int serial = 0;
  EXPECT_EQ(yqGetSerialNumber(handle, &serial), yqInvalidDeviceErr);
  EXPECT_EQ(yqPresetDevice(handle), yqInvalidDeviceErr);

  int again = -1;
  ASSERT_EQ(yqOpenDeviceBySerial(&again, kSerial), yqNoError) << "the unit boots into its run program again";
  EXPECT_EQ(unit_->RunningProgram(), Program::kRun);
}

TEST_F(OpenCloseTest, TenthOpenIsRefusedWithoutTouchingTheBus) {
  // Fills the table. Open i must return handle i, so slots are given out from 0 upwards.
  for (int i = 0; i < kSlots; ++i) ASSERT_EQ(OpenUnit(SignedImage(), kSerial + i), i);
  WriteCache(SignedImage(), kOtherSerial);
  // Nothing but the full table stands in this unit's way: the same open succeeds at the end, once
  // a slot is free.
  const std::shared_ptr<UsbUnit> tenth = Plug(Program::kRun, SignedImage(), kOtherSerial);
  int handle = -1;
  EXPECT_EQ(yqOpenDeviceBySerial(&handle, kOtherSerial), yqMaxDevicesConnectedErr);
  EXPECT_EQ(yqOpenDevice(&handle), yqMaxDevicesConnectedErr);
  EXPECT_EQ(handle, -1);
  // Both counters at zero show that the full table is noticed before the unit is polled or read.
  EXPECT_EQ(tenth->Requests().statusPolls, 0);
  EXPECT_EQ(tenth->Analyzer().Sent().fetchWords, 0);

  // Frees a slot in the middle. The handles on both sides of it stay taken, so the next open has
  // one place to go.
  ASSERT_EQ(yqCloseDevice(4), yqNoError);
  ASSERT_EQ(yqOpenDeviceBySerial(&handle, kOtherSerial), yqNoError);
  EXPECT_EQ(handle, 4) << "the lowest free slot";
}

TEST_F(OpenCloseTest, OpensOnSeveralThreadsTakeDistinctSlots) {
  constexpr int kUnits = 6;
  for (int i = 0; i < kUnits; ++i) {
    WriteCache(SignedImage(), kSerial + i);
    Plug(Program::kRun, SignedImage(), kSerial + i);
  }
  std::array<int, kUnits> handles{};
  std::array<YqStatus, kUnits> statuses{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kUnits; ++i) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes its own element of the two arrays, so no lock is needed, and the joins come before
    // the results are read.
    threads.emplace_back([&, i] { statuses[i] = yqOpenDeviceBySerial(&handles[i], kSerial + i); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kUnits; ++i) EXPECT_EQ(statuses[i], yqNoError) << i;
  // Timing decides which thread gets which handle, so the handles are compared as a set. Six
  // different ones with a highest of 5 can only be 0 to 5, with no slot skipped.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "no slot taken twice";
  EXPECT_EQ(handles.back(), kUnits - 1);

  threads.clear();
  for (int i = 0; i < kUnits; ++i) {
    // After the sort, handles[i] need not belong to serial kSerial + i, which makes no difference
    // to closing.
    threads.emplace_back([&, i] { statuses[i] = yqCloseDevice(handles[i]); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kUnits; ++i) EXPECT_EQ(statuses[i], yqNoError) << i;
}

}  // namespace
}  // namespace yq_test
