// Listing, open and identification, close and preset through the exports,
// against simulated units of every firmware family.

#include <gtest/gtest.h>

#include <string>

#include "kq/core/kq_api.h"
#include "kq/tests/api/kq_open_exports.h"
#include "kq/tests/device/unit_fixture.h"
#include "instrument/tests/support/ftdi_bridge_faults.h"
#include "sim/ftdi/bus.h"

namespace kq_test {
namespace {

// Takes units on a simulated bus through open, listing, preset and close, and checks the status
// codes together with what reaches the caller's variables. Tests attach units, call the exports,
// and read the fixture's command record where the traffic to the unit matters. Device variables
// that an export fills start at 42 or -1, which are not device numbers, so a refused open that
// writes to them shows. The last two tests pass the exports to shared checks, together with a
// fault source for the attached bridge.
constexpr int kOpenSerial = 31415926;

class KqOpen : public UnitFixture {
 protected:
  // The count starts at -1 so that a call which leaves it unwritten cannot pass for an empty list.
  int Listed() {
    int serials[8] = {};
    int count = -1;
    EXPECT_EQ(kqGetSerialNumberList(serials, &count), kqNoError);
    return count;
  }
  // Counts only commands that are exactly the one byte 'V'; a longer command starting with it does
  // not match.
  int FirmwareQueries() {
    int n = 0;
    for (const Bytes& command : Commands()) n += command == Bytes{'V'};
    return n;
  }
};

TEST_F(KqOpen, IdentifiesEachFamilyByItsFirmwareText) {
  // Here the variant decides the type only in family 3: '3', '0' is type 3 and '3', '1' is type 4,
  // while both variants of family 1 give type 1.
  const struct {
    char family, variant;
    kqDeviceType type;
  } cases[] = {{'1', '1', 1}, {'1', '0', 1}, {'2', '1', 2}, {'3', '0', 3}, {'3', '1', 4}};
  for (const auto& c : cases) {
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    SCOPED_TRACE((std::string{c.family, '/', c.variant}));
    AttachUnit(c.family, c.variant, kOpenSerial);
    int device = -1;
    ASSERT_EQ(kqOpenDeviceBySerialNumber(&device, kOpenSerial), kqNoError);
    EXPECT_EQ(device, 0);
    kqDeviceType type = 0;
    int serial = 0;
    char firmware[16] = {};
    EXPECT_EQ(kqGetDeviceType(device, &type), kqNoError);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(kqGetSerialNumber(device, &serial), kqNoError);
    EXPECT_EQ(serial, kOpenSerial);
    EXPECT_EQ(kqGetFirmwareString(device, firmware), kqNoError);
    EXPECT_EQ(firmware[8], c.family);
    EXPECT_EQ(kqCloseDevice(device), kqNoError);
    EXPECT_EQ(kqCloseDevice(device), kqDeviceNotOpenErr);
    // The next case attaches a unit with the same serial, so the previous one has to be gone
    // first.
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(KqOpen, AnUnknownFamilyIsAskedTwiceThenRefused) {
  AttachUnit('7', '1', kOpenSerial);
  int device = 42;
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, kOpenSerial), kqDeviceNotFoundErr);
  EXPECT_EQ(device, 42);
  EXPECT_EQ(FirmwareQueries(), 2);
  EXPECT_EQ(kqCloseDevice(0), kqDeviceNotOpenErr);
  // Its channels are closed again: the unit is still there to be opened.
  EXPECT_EQ(Listed(), 1);
}

TEST_F(KqOpen, MissingCalibrationLeavesTheSlotClosed) {
  AttachUnit('2', '0', kOpenSerial);  // calibration neither in flash nor cached
  int device = 42;
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, kOpenSerial), kqInvalidDeviceErr);
  EXPECT_EQ(device, 42);
  EXPECT_EQ(kqCloseDevice(0), kqDeviceNotOpenErr);
  EXPECT_EQ(Listed(), 1);
}

TEST_F(KqOpen, AUnitOpenHereIsNotOpenedAgain) {
  AttachUnit('2', '1', kOpenSerial);
  const int device = OpenSerial(kOpenSerial);
  ASSERT_EQ(device, 0);
  EXPECT_EQ(Listed(), 0);
  // Dropping the traffic of the first open leaves only what the second attempt sends for the check
  // below.
  Unit().ClearFrames();
  int again = 42;
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&again, kOpenSerial), kqDeviceActiveErr);
  EXPECT_EQ(again, 42);
  EXPECT_TRUE(Commands().empty()) << "the open unit was touched";
  // The first device number still works.
  float temperature = 0.0f;
  EXPECT_EQ(kqQueryTemperature(device, &temperature), kqNoError);
}

TEST_F(KqOpen, EightDeviceNumbersTheLowestFreeFirst) {
  // Serials 10000001 to 10000009: one unit more than there are device numbers.
  for (int i = 0; i < 9; ++i) AttachUnit('2', '1', 10000001 + i);
  for (int i = 0; i < 8; ++i) {
    int device = -1;
    ASSERT_EQ(kqOpenDevice(&device), kqNoError);
    EXPECT_EQ(device, i);
  }
  EXPECT_EQ(Listed(), 1);
  int device = -1;
  EXPECT_EQ(kqOpenDevice(&device), kqMaxDevicesReachedErr);
  // Numbers 0 to 2 and 4 to 7 stay taken, so the next open can only get 3.
  EXPECT_EQ(kqCloseDevice(3), kqNoError);
  EXPECT_EQ(kqOpenDevice(&device), kqNoError);
  EXPECT_EQ(device, 3);
  // The unit closed before is listed again, with no number left for it.
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(kqOpenDevice(&device), kqMaxDevicesReachedErr);
}

TEST_F(KqOpen, PresetClosesAndTheUnitOpensAgain) {
  AttachUnit('2', '1', kOpenSerial);
  const int device = OpenSerial(kOpenSerial);
  EXPECT_EQ(kqPreset(device), kqNoError);
  float temperature = 0.0f;
  EXPECT_EQ(kqQueryTemperature(device, &temperature), kqDeviceNotOpenErr);
  EXPECT_EQ(OpenSerial(kOpenSerial), device);
}

TEST_F(KqOpen, ListingAndOpenArguments) {
  int count = 0;
  int serials[8] = {};
  EXPECT_EQ(kqGetSerialNumberList(nullptr, &count), kqNullPtrErr);
  EXPECT_EQ(kqGetSerialNumberList(serials, nullptr), kqNullPtrErr);
  // The bus is still empty, so this also shows that the null pointer is reported ahead of a
  // missing device.
  EXPECT_EQ(kqOpenDeviceBySerialNumber(nullptr, kOpenSerial), kqNullPtrErr);
  int device = -1;
  EXPECT_EQ(kqOpenDevice(&device), kqDeviceNotFoundErr);
  AttachUnit('2', '1', kOpenSerial);
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, kOpenSerial + 1), kqDeviceNotFoundErr);
  EXPECT_EQ(kqSetCalFilePath(nullptr), kqNoError);
}

TEST_F(KqOpen, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  const int bridge = AttachUnit('2', '1', kOpenSerial).bridge;
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(KqOpenExports(),
                                                            instrument_test::FtdiBridgeFaults(bridge, kOpenSerial));
}

TEST_F(KqOpen, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  const int bridge = AttachUnit('2', '1', kOpenSerial).bridge;
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(
      KqOpenExports(), instrument_test::FtdiBridgeFaults(bridge, kOpenSerial));
}

}  // namespace
}  // namespace kq_test
