#include "jd/tests/support/jd_test_device.h"

#include <limits>

namespace jd_test {
namespace {

using sim::jd::ReplyFault;
using sim::jd::Request;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct CodeCase {
  double volts;
  int code;
};

TEST_F(JdDeviceTest, VccCodesFollowTheRangeOfTheCalibration) {
  const int device = Open();
  const CodeCase cases[] = {
      {0.5, 171},    // (0.5 + 0.5) * 512 / 3 = 170.67
      {1.0, 256},    // a calibration point gives its own code
      {4.0, 768},
      {4.49, 852},   // last of range 0: 4.99 * 512 / 3 = 851.63
      {4.5, 1216},   // on the boundary: range 1, (4.5 + 5) * 128
      {9.49, 1855},  // (9.49 + 5) * 128 = 1854.72
      {9.5, 2240},   // on the boundary: range 2, (9.5 + 8) * 128
      {15.25, 2976},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(jdSetVcc(device, c.volts), jdNoError) << c.volts;
    EXPECT_EQ(device_.VccCode(), c.code) << c.volts;
  }
  EXPECT_TRUE(waits_.empty());
}

TEST_F(JdDeviceTest, VtuneCodesFollowTheCalibration) {
  const int device = Open();
  const CodeCase cases[] = {
      {-1.0, 6144},   // (-1 + 4) * 2048
      {0.0, 8192},
      {5.0, 18432},
      {27.99, 65516},  // 31.99 * 2048 = 65515.52
      {28.0, 65535},   // 65536 is beyond the DAC: the top code, not its low 16 bits (0)
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(jdSetVtune(device, c.volts), jdNoError) << c.volts;
    EXPECT_EQ(device_.VtuneCode(), c.code) << c.volts;
  }
}

TEST_F(JdDeviceTest, VoltagesOutsideTheirRangeAreRefusedWithoutAnExchange) {
  const int device = Open();
  const int requestsBefore = device_.RequestCount();
  for (const double volts : {0.4999, 15.2501, -kInfinity, kInfinity, kNaN}) {
    EXPECT_EQ(jdSetVcc(device, volts), jdParameterRangeErr) << volts;
  }
  for (const double volts : {-1.0001, 28.0001, -kInfinity, kInfinity, kNaN}) {
    EXPECT_EQ(jdSetVtune(device, volts), jdParameterRangeErr) << volts;
  }
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
  EXPECT_TRUE(waits_.empty());
}

TEST_F(JdDeviceTest, UncalibratedDeviceOpensButSetsNoVoltage) {
  device_.SetCalibrationField(0, 0);  // marker 0
  const int device = Open();
  EXPECT_EQ(device_.RequestCount(), 1);  // the marker only
  EXPECT_EQ(jdSetVcc(device, 5.0), jdNotCalibratedErr);
  EXPECT_EQ(jdSetVtune(device, 5.0), jdNotCalibratedErr);
  EXPECT_EQ(device_.RequestCount(), 1);
  EXPECT_TRUE(waits_.empty());
}

// Calibrations whose line puts a code below zero or above the DAC's reach
// give the nearest end; a flat or undefined line gives no code at all.
TEST_F(JdDeviceTest, ComputedCodesStayWithinTheirRange) {
  JD20CalData record = FixtureRecord();
  record.vccVolts[0] = 2.0f;    // range 0: 256 -> 2 V, 768 -> 4 V: 0.5 V lies at code -127
  record.vccVolts[5] = 11.0f;   // range 2: 2304 -> 10 V, 2816 -> 11 V: 15.25 V at code 4992
  record.vtuneVolts[0] = 4.0f;  // 8192 -> 4 V, 57344 -> 28 V: -1 V at code -2048
  record.vtuneVolts[1] = 28.0f;
  StoreRecord(device_, record);
  const int device = Open();

  EXPECT_EQ(jdSetVcc(device, 0.5), jdNoError);
  EXPECT_EQ(device_.VccCode(), 0);
  EXPECT_EQ(jdSetVcc(device, 15.25), jdNoError);
  EXPECT_EQ(device_.VccCode(), 3071);
  EXPECT_EQ(jdSetVtune(device, -1.0), jdNoError);
  EXPECT_EQ(device_.VtuneCode(), 0);
}

TEST_F(JdDeviceTest, CalibrationWithoutASlopeGivesNotCalibrated) {
  JD20CalData record = FixtureRecord();
  record.vccVolts[1] = record.vccVolts[0];  // range 0 flat
  record.vccVolts[5] = std::numeric_limits<float>::quiet_NaN();  // range 2 undefined
  record.vtuneVolts[1] = record.vtuneVolts[0];
  StoreRecord(device_, record);
  const int device = Open();
  const int requestsBefore = device_.RequestCount();

  EXPECT_EQ(jdSetVcc(device, 0.5), jdNotCalibratedErr);
  EXPECT_EQ(jdSetVcc(device, 15.0), jdNotCalibratedErr);
  EXPECT_EQ(jdSetVtune(device, 5.0), jdNotCalibratedErr);
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
  EXPECT_TRUE(waits_.empty());

  // A record damaged anywhere counts as absent: its intact range 1 is not
  // trusted either.
  EXPECT_EQ(jdSetVcc(device, 7.0), jdNotCalibratedErr);
}

TEST_F(JdDeviceTest, VtuneSettleWaitFollowsTheChange) {
  const int device = Open();
  ASSERT_EQ(jdSetVtune(device, 5.0), jdNoError);
  ASSERT_EQ(jdSetVtune(device, 7.0), jdNoError);
  ASSERT_EQ(jdSetVtune(device, 5.55), jdNoError);
  ASSERT_EQ(jdSetVtune(device, -1.0), jdNoError);
  ASSERT_EQ(jdSetVtune(device, 28.5), jdParameterRangeErr);  // no wait, not remembered
  ASSERT_EQ(jdSetVtune(device, -1.0), jdNoError);
  // 390: the first voltage is unknown; 120: 5 -> 7 V; 114: 1.45 V; 165: 6.55 V.
  EXPECT_EQ(waits_, (std::vector<std::uint32_t>{390, 120, 114, 165, 100}));
}

TEST_F(JdDeviceTest, FailedVtuneSetStillWaitsAndCounts) {
  sim::jd::SimulatedJd20 second;
  StoreRecord(second, FixtureRecord());
  AttachComPortForTesting(6, second.PortPath());
  const int device = Open();
  int other = -1;
  ASSERT_EQ(jdOpenDevice(6, &other), jdNoError);

  device_.InjectFault({Request::kSetVtuneCode, ReplyFault::kWrongByte});
  EXPECT_EQ(jdSetVtune(device, 10.0), jdCommErr);
  EXPECT_EQ(jdSetVtune(device, 12.0), jdNoError);
  // Each slot keeps its own last voltage: the other device starts unknown.
  EXPECT_EQ(jdSetVtune(other, 12.0), jdNoError);
  EXPECT_EQ(waits_, (std::vector<std::uint32_t>{390, 120, 390}));
  AttachComPortForTesting(6, "");
}

}  // namespace
}  // namespace jd_test
