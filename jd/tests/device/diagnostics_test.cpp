#include "jd/tests/support/jd_test_device.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace jd_test {
namespace {

using sim::jd::ReplyFault;
using sim::jd::Request;

void SetReadings(sim::jd::SimulatedJd20& device, std::uint16_t ch1, std::uint16_t ch2,
                 std::uint16_t ch3, std::uint16_t ch4) {
  device.SetMonitorReading(1, ch1);
  device.SetMonitorReading(2, ch2);
  device.SetMonitorReading(3, ch3);
  device.SetMonitorReading(4, ch4);
}

TEST_F(JdDeviceTest, RawDiagnosticsComeInArgumentOrderOneThreeFourTwo) {
  const int device = Open();
  SetReadings(device_, 111, 222, 333, 65535);
  int ch1 = -1;
  int ch3 = -1;
  int ch4 = -1;
  int ch2 = -1;
  EXPECT_EQ(jdAdminGetRawDiagnostics(device, &ch1, &ch3, &ch4, &ch2), jdNoError);
  EXPECT_EQ(ch1, 111);
  EXPECT_EQ(ch3, 333);
  EXPECT_EQ(ch4, 65535);  // unsigned 16-bit
  EXPECT_EQ(ch2, 222);
  EXPECT_EQ(waits_, (std::vector<std::uint32_t>{50, 50, 50, 50}));
}

TEST_F(JdDeviceTest, FailedChannelReadWritesNoOutput) {
  const int device = Open();
  device_.InjectFault({Request::kSelectChannel, ReplyFault::kWrongByte});
  double d[4] = {-1, -1, -1, -1};
  EXPECT_EQ(jdGetDiagnostics(device, &d[0], &d[1], &d[2], &d[3]), jdCommErr);
  for (const double value : d) {
    EXPECT_EQ(value, -1);
  }
}

TEST_F(JdDeviceTest, DiagnosticsConvertThroughTheCalibration) {
  const int device = Open();
  struct Case {
    std::uint16_t ch4;
    double supplyVolts;
  };
  // Channel 4 boundaries at 4550 and 9550 raw; a boundary reading takes the
  // upper range, whose offset of 100 raw shows which range was used.
  const Case cases[] = {{1000, 1.0},  {4549, 4.549}, {4550, 4.45},
                        {9549, 9.449}, {9550, 9.55},  {14000, 14.0}};
  for (const Case& c : cases) {
    SetReadings(device_, 1000, 500, 100, c.ch4);
    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    double d4 = 0;
    ASSERT_EQ(jdGetDiagnostics(device, &d1, &d2, &d3, &d4), jdNoError);
    EXPECT_NEAR(d1, 5.53, 1e-12);
    EXPECT_NEAR(d2, 3.13, 1e-12);
    EXPECT_NEAR(d3, c.supplyVolts, 1e-9) << c.ch4;
    EXPECT_NEAR(d4, 40.0, 1e-12);  // (500 - 100) / 10
  }
}

// Channels 1 and 3 need no calibration, so every device reports them. The
// supply and channel 2 are read through the record only when the device is
// calibrated with a usable one (a marker of 0 says the stored numbers are no
// calibration, whatever they hold); otherwise they are NaN, which no reading
// is, and the voltage settings are refused. The raw channels stay readable.
TEST_F(JdDeviceTest, DiagnosticsReportWhatTheCalibrationAllows) {
  struct Case {
    const char* name;
    void (*change)(JD20CalData&);
    bool usable;
  };
  const Case cases[] = {
      {"calibrated", [](JD20CalData&) {}, true},
      {"marker 0, usable record", [](JD20CalData& r) { r.marker = 0; }, false},
      {"NaN supply volts", [](JD20CalData& r) { r.vccVolts[3] = std::numeric_limits<float>::quiet_NaN(); }, false},
      {"infinite monitor point", [](JD20CalData& r) { r.vccMonitorRaw[4] = std::numeric_limits<float>::infinity(); }, false},
      {"zero monitor points",
       [](JD20CalData& r) { std::fill(std::begin(r.vccMonitorRaw), std::end(r.vccMonitorRaw), 0.0f); }, false},
      {"equal channel 2 values", [](JD20CalData& r) { r.ch2Value[1] = r.ch2Value[0]; }, false},
      {"huge channel 2 raw", [](JD20CalData& r) { r.ch2Raw[0] = -1e38f; }, false},
      {"NaN tuning volts", [](JD20CalData& r) { r.vtuneVolts[0] = std::numeric_limits<float>::quiet_NaN(); }, false},
  };
  static_assert(std::size(cases) <= 8, "a process opens at most eight devices");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JD20CalData record = FixtureRecord();
    c.change(record);
    StoreRecord(device_, record);
    const int device = Open();
    SetReadings(device_, 1000, 500, 100, 5000);
    double d[4] = {-1, -1, -1, -1};
    ASSERT_EQ(jdGetDiagnostics(device, &d[0], &d[1], &d[2], &d[3]), jdNoError);
    EXPECT_NEAR(d[0], 5.53, 1e-12);
    EXPECT_NEAR(d[1], 3.13, 1e-12);
    if (c.usable) {
      EXPECT_NEAR(d[2], 4.9, 1e-9);   // range 1: (5000 - 100) / 1000
      EXPECT_NEAR(d[3], 40.0, 1e-12);  // (500 - 100) / 10
      EXPECT_EQ(jdSetVcc(device, 5.0), jdNoError);
    } else {
      EXPECT_TRUE(std::isnan(d[2])) << d[2];
      EXPECT_TRUE(std::isnan(d[3])) << d[3];
      EXPECT_EQ(jdSetVcc(device, 5.0), jdNotCalibratedErr);
    }
    int raw[4] = {};
    EXPECT_EQ(jdAdminGetRawDiagnostics(device, &raw[0], &raw[1], &raw[2], &raw[3]), jdNoError);
    EXPECT_EQ(raw[2], 5000);
    EXPECT_EQ(jdCloseDevice(device), jdNoError);
  }
}

}  // namespace
}  // namespace jd_test
