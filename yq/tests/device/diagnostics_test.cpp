// What an open unit reports through the diagnostics and fan exports, decoded
// from its aux blocks: readings, the refresh rule, and blocks out of step.

#include <gtest/gtest.h>

#include "yq/tests/device/device_fixture.h"
#include "instrument/base/clock_test_hooks.h"

namespace yq_test {
namespace {

// Opens one unit for each test. The readings are cached by the library and refreshed by age, so
// the tests steer two things: what the simulated sensors hold, and how far the fake clock has
// moved since the last reading.
class DiagnosticsTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    // A fatal failure here keeps the test body from running with a handle of -1.
    ASSERT_GE(handle_, 0);
  }
  int handle_ = -1;
};

TEST_F(DiagnosticsTest, ReadingsDecodeFromTheAuxBlock) {
  struct Case {
    sim::yq::Sensors sensors;
    float celsius;  // the temperature word carries 0.25 degC steps
  };
  // The temperatures include negative ones and one between steps: 61.3 is 245.2 steps of 0.25, so
  // it reads as 245 steps, or 61.25. Multiples of 0.25 are exact in a float, which is why they can
  // be compared for equality.
  const Case cases[] = {
      {{25.0, 5.0, 1.0, 2400.0}, 25.0f},
      {{-6.0, 4.75, 0.5, 0.0}, -6.0f},
      {{61.3, 5.5, 2.25, 3125.0}, 61.25f},
      {{-0.25, 3.3, 0.0, 100.0}, -0.25f},
  };
  for (const Case& c : cases) {
    Analyzer().SetSensors(c.sensors);
    instrument::AdvanceFakeClockForTesting(1001);  // the last reading is now over a second old
    float voltage = 0, current = 0, temperature = 0, setPoint = 0, reading = 0;
    ASSERT_EQ(yqGetDeviceDiagnostics(handle_, &voltage, &current, &temperature), yqNoError);
    ASSERT_EQ(yqGetFanSettings(handle_, &setPoint, &reading), yqNoError);
    EXPECT_EQ(temperature, c.celsius) << c.sensors.celsius;
    EXPECT_NEAR(voltage, c.sensors.supplyVolts, 0.00553);
    EXPECT_NEAR(current, c.sensors.supplyAmps, 0.002);
    EXPECT_NEAR(reading, c.sensors.fanReading, 0.078125);
    EXPECT_EQ(setPoint, 45.0f) << "the unit's own set point";
  }
  ASSERT_EQ(yqSetFanSetPoint(handle_, 35.5f), yqNoError);
  float setPoint = 0;
  // The clock has not moved since the last reading, so a new set point must show at once and not
  // wait for the refresh.
  ASSERT_EQ(yqGetFanSettings(handle_, &setPoint, nullptr), yqNoError);
  EXPECT_EQ(setPoint, 35.5f) << "the set point in force, as the unit reports it";
  EXPECT_EQ(yqGetDeviceDiagnostics(handle_, nullptr, nullptr, nullptr), yqNoError);
}

TEST_F(DiagnosticsTest, ReadingsRefreshOnlyWhenOverASecondOld) {
  Analyzer().SetSensors({30.0, 5.0, 1.0, 0.0});
  float temperature = 0;
  ASSERT_EQ(yqGetDeviceDiagnostics(handle_, nullptr, nullptr, &temperature), yqNoError);
  // The sensors already hold 30, yet the cached value is returned until the clock moves on.
  EXPECT_EQ(temperature, 38.5f) << "read at the open, not a second ago";
  instrument::AdvanceFakeClockForTesting(1001);
  ASSERT_EQ(yqGetDeviceDiagnostics(handle_, nullptr, nullptr, &temperature), yqNoError);
  EXPECT_EQ(temperature, 30.0f);
}

TEST_F(DiagnosticsTest, BlocksOutOfStepChangeNothing) {
  sim::yq::InstrumentFaults faults;
  faults.badAuxMagic = true;
  Analyzer().SetFaults(faults);
  Analyzer().SetSensors({10.0, 5.0, 1.0, 0.0});
  // Makes the cached reading old enough that the call really fetches a block. The bad block is
  // dropped without an error, and the reading from the open stays.
  instrument::AdvanceFakeClockForTesting(1001);
  float temperature = 0;
  ASSERT_EQ(yqGetDeviceDiagnostics(handle_, nullptr, nullptr, &temperature), yqNoError);
  EXPECT_EQ(temperature, 38.5f);
  int major = 0, minor = 0, revision = 0;
  ASSERT_EQ(yqGetFirmwareVersion(handle_, &major, &minor, &revision), yqNoError);
  EXPECT_EQ(major, sim::yq::FirmwareVersion{}.major);
}

TEST_F(DiagnosticsTest, LostUnitReportsTheConnectionLost) {
  sim::yq::InstrumentFaults faults;
  faults.stopsAnswering = true;
  Analyzer().SetFaults(faults);
  // Without this step the call would be answered from the cache and the loss would go unnoticed.
  instrument::AdvanceFakeClockForTesting(1001);
  float temperature = 0;
  EXPECT_EQ(yqGetDeviceDiagnostics(handle_, nullptr, nullptr, &temperature), yqConnectionLostErr);
  EXPECT_EQ(yqSetReference(handle_, yqRefExternal), yqConnectionLostErr) << "the status stays";
  EXPECT_EQ(yqConfigure(handle_, yqModeSweeping), yqConnectionLostErr);
  // Preset to the mode that was just refused, so idle can only come from the call.
  YqMode mode = yqModeSweeping;
  yqGetCurrentMode(handle_, &mode);
  EXPECT_EQ(mode, yqModeIdle);
}

}  // namespace
}  // namespace yq_test
