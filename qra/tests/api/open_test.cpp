// Discovery, open and close through the exports: calibration from flash and
// from the cache, the defaults the open programs, the QRA80 checksum status,
// and the checks every export makes first.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instrument/tests/support/usb_unit_faults.h"
#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using OpenTest = GeneratorTest;

TEST_F(OpenTest, BothModelsOpenWithTheirCalibrationAndTheDefaults) {
  auto qra50 = Plug(Model::QRA50, kSerial50);
  auto qra80 = Plug(Model::QRA80, kSerial80);
  // The count goes in as the room in the arrays and comes back as the number of units found.
  int serials[8];
  QraDeviceType types[8];
  int count = 8;
  ASSERT_EQ(qraGetDeviceList2(serials, types, &count), qraNoError);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(serials[0], kSerial50);
  EXPECT_EQ(types[1], QRA80);

  // Both units stay open after the loop, until TearDown closes them; the empty list and the
  // refused open below depend on that.
  for (int serial : {kSerial50, kSerial80}) {
    const int h = Open(serial);
    // A failed open leaves -1, and with it the queries below would only repeat the same failure.
    ASSERT_GE(h, 0);
    double hz = 0, dBm = 0, rate = 0;
    unsigned date = 0;
    EXPECT_EQ(qraGetFrequency(h, &hz), qraNoError);
    EXPECT_EQ(qraGetLevel(h, &dBm), qraNoError);
    EXPECT_EQ(qraGetSampleRate(h, &rate), qraNoError);
    EXPECT_EQ(qraGetCalDate(h, &date), qraNoError);
    EXPECT_EQ(hz, 1e9);
    EXPECT_EQ(dBm, -100.0);
    EXPECT_EQ(rate, 50e6);
    EXPECT_EQ(date, 20260101u);
    EXPECT_EQ(qraGetUSBStatus(h), qraNoError);
  }
  EXPECT_FALSE(qra50->StreamError());
  EXPECT_FALSE(qra80->StreamError());
  EXPECT_FALSE(qra50->SpiMode()) << "the open leaves flash SPI mode";
  EXPECT_FALSE(qra50->CdceWrites().empty()) << "the DAC clock is programmed";

  // Set again because the previous call left 2 in it, and the call takes it as the array's size.
  count = 8;
  ASSERT_EQ(qraGetDeviceList(serials, &count), qraNoError);
  EXPECT_EQ(count, 0) << "open units are not offered again";
  int again = -1;
  EXPECT_EQ(qraOpenDeviceBySerial(&again, kSerial50), qraOpenErr);
}

TEST_F(OpenTest, SecondOpenReadsTheCacheInsteadOfTheWholeFlashArea) {
  auto unit = Plug(Model::QRA50, kSerial50);
  int h = Open(kSerial50);
  // The simulator's counter keeps growing, so the second open is measured as a difference.
  const int fullRead = unit->FlashPageReads();
  // The QRA50's image covers pages 512 to 2047, which is 1536 pages; the open reads a few more
  // besides.
  EXPECT_GT(fullRead, 1536) << "the whole calibration area";
  // The unit must be closed first, since a unit that is already open is refused. The cache file
  // stays in the fixture's folder until TearDown removes it.
  ASSERT_EQ(qraCloseDevice(h), qraNoError);
  h = Open(kSerial50);
  EXPECT_LT(unit->FlashPageReads() - fullRead, 8) << "page 512, the VCO table, then the cache";
  unsigned date = 0;
  EXPECT_EQ(qraGetCalDate(h, &date), qraNoError);
  EXPECT_EQ(date, 20260101u);
}

// Status 3 is a warning and not a failure: the handle is valid and the unit is left open, unlike
// with qraOpenErr.
TEST_F(OpenTest, Qra80WithABlankOrBrokenImageOpensWithStatusThree) {
  Plug(Model::QRA80, kSerial80, /*calibrated=*/false);
  EXPECT_GE(Open(kSerial80, 3), 0);
}

TEST_F(OpenTest, OpenFailsWhenTheTransportFailsDuringTheOpen) {
  auto unit = Plug(Model::QRA50, kSerial50);
  sim::usb::Bus::InjectFault(*unit, 0x01, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  // The returned handle is of no use after a failed open, so it is dropped; the status is checked
  // inside the helper.
  Open(kSerial50, qraOpenErr);
  int count = 8;
  int serials[8];
  // An open unit is missing from the list, so finding it here shows that the failed open let go of
  // it.
  ASSERT_EQ(qraGetDeviceList(serials, &count), qraNoError);
  EXPECT_EQ(count, 1) << "a failed open releases the unit";
}

// Gives the shared checks this library's exports, with the status and text they should expect from
// a refused open.
instrument_test::OpenExports QraOpenExports() {
  return instrument_test::ExportsOf(qraOpenErr, "Unable to open device.", qraOpenDeviceBySerial, qraCloseDevice,
                                     qraGetErrorString);
}

// The callback holds its own shared pointer, so the unit lives at least as long as the callback
// does.
instrument_test::UnitFaults Faults(const std::shared_ptr<SimulatedGenerator>& unit) {
  return instrument_test::UsbUnitFaults(unit, kSerial50, [unit] { return unit->Description(); });
}

TEST_F(OpenTest, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(QraOpenExports(), Faults(Plug(Model::QRA50, kSerial50)));
}

TEST_F(OpenTest, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(QraOpenExports(),
                                                                  Faults(Plug(Model::QRA50, kSerial50)));
}

TEST_F(OpenTest, HandlesPointersAndValuesAreCheckedInThatOrder) {
  Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  double value = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The calls run in the order written while the array is filled, before the first comparison, and
  // all act on the same handle. A row that changes a setting therefore affects what is read after
  // the table, so new rows must not disturb those values.
  struct Case {
    const char* what;
    QraStatus got;
    QraStatus expected;
  } cases[] = {
      {"handle 8", qraGetFrequency(8, &value), qraInvalidDeviceErr},
      {"handle -1", qraGetFrequency(-1, &value), qraInvalidDeviceErr},
      {"free slot", qraGetFrequency(h + 1, &value), qraInvalidDeviceErr},
      {"bad handle before null", qraGetFrequency(8, nullptr), qraInvalidDeviceErr},
      {"null result", qraGetFrequency(h, nullptr), qraNullPtrErr},
      {"null samples", qraOutputWaveform(h, nullptr, 4), qraNullPtrErr},
      {"rate too low", qraSetSampleRate(h, 12e3), qraInvalidParameterErr},
      {"rate NaN", qraSetSampleRate(h, nan), qraInvalidParameterErr},
      {"frequency NaN", qraSetFrequency(h, nan), qraInvalidParameterErr},
      {"level infinite", qraSetLevel(h, std::numeric_limits<double>::infinity()), qraInvalidParameterErr},
      {"atten odd", qraSetAtten(h, -21), qraInvalidParameterErr},
      {"atten high", qraSetAtten(h, 22), qraInvalidParameterErr},
      {"atten low", qraSetAtten(h, -52), qraInvalidParameterErr},
      {"RF state 2", qraSetRFOutputState(h, static_cast<QraBool>(2)), qraInvalidParameterErr},
      {"negative RF state", qraSetRFOutputState(h, static_cast<QraBool>(-1)), qraInvalidParameterErr},
      {"repeat of nothing", qraRepeatWaveform(h, reinterpret_cast<float*>(&value), 0), qraInvalidParameterErr},
      {"digital tuning", qraSetDigitalTuning(h, qraTrue), qraInvalidOperationErr},
      {"frequency clamped", qraSetFrequency(h, 10e6), qraSettingAdjusted},
      {"level clamped silently", qraSetLevel(h, 20.0), qraNoError},
      {"trigger length clamped", qraSetTriggerLength(h, 1.0), qraSettingAdjusted},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(qraGetFrequency(h, &value), qraNoError);
  // 10 MHz was raised to the 30 MHz lower end, and the refused NaN left no trace.
  EXPECT_EQ(value, 30e6);
  EXPECT_EQ(qraGetLevel(h, &value), qraNoError);
  // The 20 dBm request returned qraNoError, so reading the level back is the only way to see that
  // it was limited to 10.
  EXPECT_EQ(value, 10.0);
  EXPECT_EQ(qraGetTriggerLength(h, &value), qraNoError);
  EXPECT_EQ(value, 0.1) << "the stored length is written back";
  // A number that is no known status still gets a text, not a null pointer.
  EXPECT_STREQ(qraGetErrorString(static_cast<QraStatus>(-7)), "Unknown status");
  // The space at the end is part of the text and is compared too.
  EXPECT_STREQ(qraGetErrorString(qraMemoryErr), "Internal memory error. ");
  EXPECT_STREQ(qraGetErrorString(qraAbortedErr),
               "The output wait was aborted: qraAbort, qraCloseDevice or qraPreset ended it from another thread.");

  ASSERT_EQ(qraCloseDevice(h), qraNoError);
  // The same handle number worked a moment ago; closing alone makes it invalid.
  EXPECT_EQ(qraGetFrequency(h, &value), qraInvalidDeviceErr);
}

}  // namespace
}  // namespace qra_test
