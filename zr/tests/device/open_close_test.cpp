// Opening, querying and closing simulated USB units through the exports:
// discovery, identity, diagnostics, power state, preset, the converter-link
// wait, a second open of an open unit, a unit another program holds or this
// user may not open, and the GPS state from the unit's NMEA text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zr/core/calibration/cal_data_cache.h"
#include "instrument/base/system_time.h"
#include "instrument/tests/support/usb_unit_faults.h"
#include "zr/core/model/sampling.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::zr::Model;
using sim::zr::Program;

// Units that carry a calibration image of their own use other serial numbers, because images are
// cached per serial. No test here plugs in kSerial + 1, so that number can stand for an absent
// unit.
constexpr int kSerial = 20240001;

struct ModelCase {
  Model model;
  ZrDeviceType type;
  // Turns on the checks of the RF supply and power word registers, which the ZR90B row skips.
  bool zr80;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModelCase. The cast prints the type as a plain number in failure messages.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << static_cast<int>(c.type); }

class OpenCloseTest : public UsbDeviceTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(OpenCloseTest, OpensFromBootQueriesAndClosesIntoStandby) {
  sim::zr::UnitOptions options = Options(GetParam().model, kSerial);
  // The readings are set before the unit is plugged in and are handed to ExpectIdentityAndReadings
  // after the open, so the same struct is both the input and the expected result.
  options.sensors = {.rfBoardCelsius = 41.5, .fpgaCelsius = 57.0, .supplyVolts = 11.8, .supplyAmps = 1.25};
  auto unit = sim::zr::UsbUnit::Plug(options);

  int serials[16] = {};
  ZrDeviceType types[16] = {};
  int count = 0;
  ASSERT_EQ(zrGetDeviceList2(serials, types, &count), zrNoError);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(serials[0], kSerial);
  EXPECT_EQ(types[0], GetParam().type);

  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
  // An empty list is a success with a count of 0, not an error, so the status and the count are
  // checked apart.
  ASSERT_EQ(zrGetDeviceList(serials, &count), zrNoError);
  EXPECT_EQ(count, 0) << "an open unit is not offered again";

  ExpectIdentityAndReadings(handle, GetParam().type, kSerial, options.sensors);
  int major = 0, minor = 0, revision = 0;
  ASSERT_EQ(zrGetFirmwareVersion(handle, &major, &minor, &revision), zrNoError);
  EXPECT_EQ(major, options.firmware.major);
  EXPECT_EQ(minor, options.firmware.minor);
  EXPECT_EQ(revision, static_cast<int>(options.firmware.revision));
  uint64_t calDate = 0;
  ASSERT_EQ(zrGetCalDate(handle, &calDate), zrNoError);
  EXPECT_NE(calDate, 0u);
  EXPECT_NE(calDate, 0xFFFFFFFFu) << "the fixture image is calibrated";

  // Starts at the opposite of the expected state, so a call that returns zrNoError without writing
  // its output still fails the next check.
  ZrPowerState power = zrPowerStateStandby;
  ASSERT_EQ(zrGetPowerState(handle, &power), zrNoError);
  EXPECT_EQ(power, zrPowerStateOn);
  if (GetParam().zr80) {
    EXPECT_EQ(unit->Analyzer().Register(kRFSupplyRegister), 0x000F4219u) << "RF supplies on";
  }

  // The unit's clock moves on when something is sent to it, so a later reading shows whether the
  // close sent anything. The test holds the simulated unit itself and can read its clock and
  // registers after the handle is gone.
  const uint64_t clockBeforeClose = unit->Analyzer().Clock();
  EXPECT_EQ(zrCloseDevice(handle), zrNoError);
  // A handle that came from Open and is ended by the test itself is then passed to Forget. The
  // calibration version test opens with zrOpenDeviceBySerial directly and closes without it.
  Forget(handle);
  EXPECT_GT(unit->Analyzer().Clock(), clockBeforeClose) << "standby sent";
  if (GetParam().zr80) {
    EXPECT_EQ(unit->Analyzer().Register(kRFSupplyRegister), 0x000FC019u);
    EXPECT_EQ(unit->Analyzer().Register(kPowerWordRegister), 0x01000008u);
  }
  // The closed handle is reported as invalid even though both output pointers are null, so the
  // status here tells about the handle and not about the pointers.
  EXPECT_EQ(zrGetDeviceInfo(handle, nullptr, nullptr), zrInvalidDeviceErr);
  ASSERT_EQ(zrGetDeviceList(serials, &count), zrNoError);
  EXPECT_EQ(count, 1) << "closed units are offered again";
}

INSTANTIATE_TEST_SUITE_P(UsbModels, OpenCloseTest,
                         ::testing::Values(ModelCase{Model::kZR80A, zrDeviceTypeZR80A, true},
                                           ModelCase{Model::kZR80B, zrDeviceTypeZR80B, true},
                                           ModelCase{Model::kZR90B, zrDeviceTypeZR90B, false}));

// Each row plugs in a unit whose calibration image has the given version and checks the status of
// the open. The same version 1 is refused on a ZR80A and accepted on a ZR90B, so the limit depends
// on the model.
TEST_F(UsbDeviceTest, TheCalibrationVersionDecidesTheOpensStatus) {
  // Serial numbers apart: each unit's image is cached under its own.
  const struct {
    Model model;
    int serial;
    uint32_t version;
    ZrStatus expected;
  } cases[] = {
      {Model::kZR80A, 20240011, 1, zrInvalidCalFileVersionErr},  // older than the ZR80 tables
      {Model::kZR80B, 20240012, 3, zrAPIOutOfDate},               // newer than this library
      {Model::kZR90B, 20240013, 1, zrNoError},                    // the ZR90 has no lower limit
  };
  for (const auto& c : cases) {
    sim::zr::UnitOptions options = Options(c.model, c.serial, Program::kRun);
    options.calibrationImage = CalibrationImage(c.model, c.serial, c.version);
    auto unit = sim::zr::UsbUnit::Plug(options);
    int handle = -1;
    EXPECT_EQ(zrOpenDeviceBySerial(&handle, c.serial), c.expected) << c.version;
    // A status at or above zrNoError means that the unit is open and has to be closed. Below it
    // the open failed: the handle keeps its starting value of -1 and the unit is still offered in
    // the list.
    if (c.expected >= zrNoError) {
      EXPECT_EQ(zrCloseDevice(handle), zrNoError);
    } else {
      EXPECT_EQ(handle, -1);
      int count = 0;
      // The serial array may be null when just the count is wanted.
      zrGetDeviceList(nullptr, &count);
      EXPECT_EQ(count, 1) << "nothing stays open";
    }
    // The next row expects to find exactly one unit when its open fails, so this row's unit has to
    // leave the bus first.
    Bus::UnplugAll();
  }
}

TEST_F(UsbDeviceTest, PresetRestartsTheUnitIntoItsBootProgramAndEmptiesTheSlot) {
  auto unit = Plug(Model::kZR80B, kSerial, Program::kRun);
  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);
  // Ticks are milliseconds: the 3 s restart shows as a difference of at least 3000.
  const uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(zrPreset(handle), zrNoError);
  // The preset itself frees the handle, with no zrCloseDevice call. That is why the abort below is
  // answered with zrInvalidDeviceErr.
  Forget(handle);
  EXPECT_GE(instrument::GetSystemTicks() - before, 3000u) << "the unit is given 3 s to restart";
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_EQ(zrAbort(handle), zrInvalidDeviceErr);
  // The unit opens again from its boot program.
  EXPECT_GE(Open(kSerial), 0);
}

TEST_F(UsbDeviceTest, PresetBySerialRestartsAnUnopenedUnit) {
  auto unit = Plug(Model::kZR80A, kSerial, Program::kRun);
  EXPECT_EQ(zrPresetSerial(kSerial), zrNoError);
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  // This serial was not plugged in, so the call has to report the missing unit and not restart the
  // one that is there.
  EXPECT_EQ(zrPresetSerial(kSerial + 1), zrDeviceNotFoundErr);
}

TEST_F(UsbDeviceTest, AConverterLinkThatNeverComesUpFailsTheOpenAfterTenLooks) {
  auto unit = Plug(Model::kZR80A, kSerial, Program::kRun);
  unit->Analyzer().SetFaults({.jesdNeverLocks = true});
  const uint64_t before = instrument::GetSystemTicks();
  // An odd starting value shows whether a failed open writes to the handle at all: even a write of
  // -1 would be noticed.
  int handle = -7;
  EXPECT_EQ(zrOpenDeviceBySerial(&handle, kSerial), zrJESDErr);
  EXPECT_EQ(handle, -7);
  // Nine pauses of 250 ms between the ten looks.
  EXPECT_GE(instrument::GetSystemTicks() - before, 9u * 250u);
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot) << "the unit is preset";
  int count = 0;
  ASSERT_EQ(zrGetDeviceList(nullptr, &count), zrNoError);
  EXPECT_EQ(count, 1) << "nothing stays open";
  // The list shows that the unit is free again, and this loop shows the same for the handles. A
  // slot still occupied after the failed open would accept the abort under one of these numbers.
  for (int h = 0; h < 16; ++h) EXPECT_EQ(zrAbort(h), zrInvalidDeviceErr);
}

TEST_F(UsbDeviceTest, AUnitOpenInThisProcessIsRefusedBeforeItIsTouched) {
  auto unit = Plug(Model::kZR90B, kSerial, Program::kRun);
  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);
  // Taken after the first open has finished, so a difference later on can come from the second
  // open alone.
  const uint64_t clock = unit->Analyzer().Clock();
  int second = -7;
  EXPECT_EQ(zrOpenDeviceBySerial(&second, kSerial), zrInvalidDeviceErr);
  EXPECT_EQ(second, -7);
  EXPECT_EQ(unit->Analyzer().Clock(), clock) << "nothing was sent";
  // The first handle must survive the refused second open. All three outputs are null, which this
  // call accepts, so it serves as a plain check that the handle still works.
  EXPECT_EQ(zrGetDeviceDiagnostics(handle, nullptr, nullptr, nullptr), zrNoError);
}

// The shared checks in instrument_test get what is specific to this library through this bundle:
// the status and text for a unit that is not found, and the open, close and error text functions.
instrument_test::OpenExports ZrOpenExports() {
  return instrument_test::ExportsOf(zrDeviceNotFoundErr, "Device not found", zrOpenDeviceBySerial, zrCloseDevice,
                                     zrGetErrorString);
}

// The lambda captures the shared pointer by value, so the simulated unit lives at least as long as
// the callable that reads its description.
instrument_test::UnitFaults Faults(const std::shared_ptr<sim::zr::UsbUnit>& unit) {
  return instrument_test::UsbUnitFaults(unit, kSerial, [unit] { return unit->Description(); });
}

// In its run program without a cached calibration: the unit a careless open
// would preset to read its flash.
TEST_F(UsbDeviceTest, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  auto unit = Plug(Model::kZR80A, kSerial, Program::kRun);
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(ZrOpenExports(), Faults(unit));
}

TEST_F(UsbDeviceTest, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  auto unit = Plug(Model::kZR80A, kSerial, Program::kRun);
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(ZrOpenExports(), Faults(unit));
}

TEST_F(UsbDeviceTest, AFailedAuxFetchKeepsTheLastValues) {
  auto unit = Plug(Model::kZR80A, kSerial, Program::kRun);
  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);
  ZrDeviceDiagnostics before{};
  // This successful query provides the values that the failing one below has to repeat. It must
  // run before the fault is injected.
  ASSERT_EQ(zrGetFullDeviceDiagnostics(handle, &before), zrNoError);

  // The fault ends a transfer on the data endpoint with a timeout, which the query reports as
  // zrConnectionLostErr.
  Bus::InjectFault(*unit, sim::zr::kDataEndpoint,
                   Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT, 100));
  instrument::AdvanceFakeClockForTesting(2000);  // the cached block is stale: the query fetches
  // Starts zeroed, so a failed call that wrote nothing would leave zeros here and not the earlier
  // readings.
  ZrDeviceDiagnostics after{};
  EXPECT_EQ(zrGetFullDeviceDiagnostics(handle, &after), zrConnectionLostErr);
  EXPECT_EQ(after.voltage, before.voltage);
  EXPECT_EQ(after.rfBoardTemperature, before.rfBoardTemperature);
  EXPECT_EQ(after.fpgaTemperature, before.fpgaTemperature);
}

// ------------------------------------------------------------------- GPS

TEST_F(UsbDeviceTest, TheTimebaseStartsFromTheNewerOfCalibrationAndStoredGPSValue) {
  // The two DAC values differ, so the word the unit received shows which source was chosen.
  constexpr uint16_t kCalibratedDac = 30000;
  constexpr uint16_t kGPSDac = 31000;
  constexpr int64_t kCalibrated = sim::zr::kFixtureCalibrationDate;
  const struct {
    const char* what;
    // Both the calibration image and the stored GPS correction belong to a serial number. A serial
    // of its own keeps each row free of what the others left behind.
    int serial;
    bool stored;
    // Also the holdover time expected from the query. The second row shows that a stored time is
    // reported even when the calibration is newer and the stored value is not used.
    int64_t storedAt;
    uint16_t sent;  // the flat calibration adds no temperature offset
  } cases[] = {
      {"nothing stored", 20240021, false, 0, kCalibratedDac},
      {"stored before the calibration", 20240022, true, kCalibrated - 1, kCalibratedDac},
      {"stored after it", 20240023, true, kCalibrated + 1, kGPSDac},
  };
  for (const auto& c : cases) {
    // The correction has to be in place before the open, since the open chooses the DAC value.
    if (c.stored) {
      ASSERT_TRUE(StoreGPSCorrection(c.serial, {true, c.storedAt, kGPSDac})) << c.what;
    }
    sim::zr::UnitOptions options = Options(Model::kZR80A, c.serial, Program::kRun);
    options.calibrationImage =
        CalibrationBuilder(false, c.serial).TimebaseEntry(0, kCalibratedDac, kCalibrated).Bytes();
    auto unit = sim::zr::UsbUnit::Plug(options);
    const int handle = Open(c.serial);
    ASSERT_GE(handle, 0) << c.what;
    // The DAC value is in the upper 16 bits of the references word.
    EXPECT_EQ(unit->Analyzer().Register(kReferencesRegister) >> 16, c.sent) << c.what;

    ZrBool holdover = zrFalse;
    // Starts at 1 because the first row expects 0, which an untouched variable would otherwise
    // match.
    uint64_t holdoverTime = 1;
    ASSERT_EQ(zrGetGPSHoldoverInfo(handle, &holdover, &holdoverTime), zrNoError);
    EXPECT_EQ(holdover, c.sent == kGPSDac ? zrTrue : zrFalse) << c.what;
    EXPECT_EQ(holdoverTime, static_cast<uint64_t>(c.storedAt)) << c.what;
    EXPECT_EQ(zrCloseDevice(handle), zrNoError);
    Forget(handle);
    Bus::UnplugAll();
  }
}

// This is 22:13:20 UTC as a time of day, which the NMEA check below looks for as 221320.00.
constexpr int64_t kUtcAtClockZero = 1700000000;

struct GpsCase {
  const char* what;
  uint32_t revision;  // ZR80A: the timebase PLL needs revision 9 or later
  bool timebaseUpdate;
  ZrGPSState expected;
};

void PrintTo(const GpsCase& c, std::ostream* os) { *os << c.what; }

// Each row opens a ZR80A with its own firmware revision and reads the GPS state twice, before and
// after the first full second of NMEA text.
class GpsStateTest : public UsbDeviceTest, public ::testing::WithParamInterface<GpsCase> {};

TEST_P(GpsStateTest, FollowsTheUnitsNmeaText) {
  sim::zr::UnitOptions options = Options(Model::kZR80A, kSerial, Program::kRun);
  options.firmware.revision = GetParam().revision;
  auto unit = sim::zr::UsbUnit::Plug(options);
  sim::zr::GpsScene scene;
  scene.present = true;
  scene.utcAtClockZero = kUtcAtClockZero;
  unit->Analyzer().SetGps(scene);
  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);

  // Starts at a state that the first query must not return, so the output has to be written.
  ZrGPSState state = zrGPSStateDisciplined;
  ASSERT_EQ(zrGetGPSState(handle, &state), zrNoError);
  EXPECT_EQ(state, zrGPSStateNotPresent) << "no complete second of NMEA text yet";

  // The update is switched on before the clock moves, so it is in force for the whole second that
  // decides the state.
  if (GetParam().timebaseUpdate) {
    ASSERT_EQ(zrSetGPSTimebaseUpdate(handle, zrTrue), zrNoError);
  }
  AdvanceUnitClock(unit->Analyzer(), kTicksPerSecond);
  ASSERT_EQ(zrGetGPSState(handle, &state), zrNoError);
  EXPECT_EQ(state, GetParam().expected);

  ZrBool updated = zrFalse;
  int64_t seconds = 0;
  double latitude = 0, longitude = 0, altitude = 0;
  char nmea[1100] = {};
  // Holds the buffer size on entry, so it must match the array above.
  int nmeaLength = sizeof nmea;
  ASSERT_EQ(zrGetGPSInfo(handle, zrTrue, &updated, &seconds, &latitude, &longitude, &altitude, nmea,
                         &nmeaLength),
            zrNoError);
  // The reported time is one second past the text: the sentence reads 22:13:20, and the clock has
  // moved on by one second to the edge after it.
  EXPECT_EQ(updated, zrTrue);
  // The sentence names the second before the PPS edge it precedes.
  EXPECT_EQ(seconds, kUtcAtClockZero + 1);
  EXPECT_NEAR(latitude, scene.latitudeDeg, 1e-4);
  EXPECT_NEAR(longitude, scene.longitudeDeg, 1e-4);
  EXPECT_NEAR(altitude, scene.altitudeM, 0.05);
  // Searching backwards from position 0 can match at the start alone, which makes this a test of
  // the prefix.
  EXPECT_EQ(std::string(nmea).rfind("$GPRMC,221320.00,A,", 0), 0u) << nmea;
}

// Revisions 9 and 8 lie on either side of the PLL limit with the update switched on. Revision 20
// has the PLL but leaves the update off, so it stays at locked.
INSTANTIATE_TEST_SUITE_P(
    Discipline, GpsStateTest,
    ::testing::Values(GpsCase{"LockedWithoutTimebaseUpdate", 20, false, zrGPSStateLocked},
                      GpsCase{"DisciplinedThroughThePLL", 9, true, zrGPSStateDisciplined},
                      // Without the PLL only a DAC the unit moved shows discipline.
                      GpsCase{"RevisionEightHasNoPLL", 8, true, zrGPSStateLocked}));

}  // namespace

}  // namespace zr_test
