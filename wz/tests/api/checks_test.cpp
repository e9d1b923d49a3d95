// What the exports refuse or repair against simulated units: timebase and
// IF offsets no unit can have (from the setter and from the calibration
// image), damaged calibration tables, sweeps too large to hold; the
// real-time exports; rough-gain tables given one at a time; a unit whose
// serial string is blank.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sim/wz/signal_source.h"
#include "wz/core/calibration/corrections_50c.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A sweep of device 0 around 1 GHz: its status, and whether every value is
// finite.
struct Swept {
  wzStatus status = wzNoError;
  uint32_t length = 0;
  bool finite = false;
};

Swept SweepOnce() {
  Swept swept;
  EXPECT_EQ(wzConfigureCenterSpan(0, 1000e6, 20e6), wzNoError);
  swept.status = wzInitiate(0, wzModeSweeping, 0);
  if (swept.status != wzNoError) return swept;
  double binSize = 0.0;
  double start = 0.0;
  EXPECT_EQ(wzQueryTraceInfo(0, &swept.length, &binSize, &start), wzNoError);
  if (swept.length > 1000000) return swept;
  std::vector<double> min(swept.length);
  std::vector<double> max(swept.length);
  swept.status = wzFetchTrace(0, swept.length, min.data(), max.data());
  swept.finite = std::all_of(min.begin(), min.end(), [](double v) { return std::isfinite(v); }) &&
                 std::all_of(max.begin(), max.end(), [](double v) { return std::isfinite(v); });
  return swept;
}

class WzChecks : public UnitTest {};

TEST_F(WzChecks, TimebaseRatiosAndIFOffsetsNoUnitCanHaveAreRefused) {
  Plug(Model::kWZ50C2, 10000001);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  for (double ratio : {kInf, -kInf, kNaN, 0.0, 1e300, 1e-300, -1.0, 1.01, 0.998}) {
    EXPECT_EQ(wzAdminSetTimebaseCorrection(0, ratio), wzInvalidParameterErr) << ratio;
  }
  double ratio = 0.0;
  ASSERT_EQ(wzAdminGetTimebaseCorrection(0, &ratio), wzNoError);
  EXPECT_EQ(ratio, 1.0);
  ASSERT_EQ(wzAdminSetTimebaseCorrection(0, 1.000002), wzNoError);
  ASSERT_EQ(wzAdminGetTimebaseCorrection(0, &ratio), wzNoError);
  EXPECT_EQ(ratio, 1.000002);
  // A correction that would take the ratio out of range is not written.
  EXPECT_EQ(wzAdminAddTimebaseCorrection(0, 5000.0), wzInvalidParameterErr);

  for (auto [ifOffset, loOffset] : {std::pair{1e300, 0.0}, {0.6, 0.0}, {-0.51, 0.0}, {0.0, 3e7}, {0.0, -1e300}}) {
    EXPECT_EQ(wzAdminSetIFOffset(0, ifOffset, loOffset, true), wzInvalidParameterErr) << ifOffset << " " << loOffset;
  }
  ASSERT_EQ(wzAdminSetIFOffset(0, 0.25, 1e6, true), wzNoError);
  const Swept swept = SweepOnce();
  EXPECT_EQ(swept.status, wzNoError);
  EXPECT_TRUE(swept.finite);
}

struct ImageCase {
  std::string name;
  Model model;
  std::function<void(sim::wz::CalImageOptions&)> damage;
};

// The image's values no unit can have are dropped: the unit opens with the
// invalid-calibration warning and its sweeps are finite.
class WzDamagedImage : public UnitTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(WzDamagedImage, OpensWithTheWarningAndSweepsFinitely) {
  sim::wz::CalImageOptions image;
  image.model = GetParam().model;
  GetParam().damage(image);
  Plug(GetParam().model, 10000001, image);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzInvalidCalData);
  const Swept swept = SweepOnce();
  EXPECT_EQ(swept.status, wzNoError);
  EXPECT_LT(swept.length, 100000u);
  EXPECT_TRUE(swept.finite);
}

std::vector<ImageCase> DamagedImages() {
  std::vector<ImageCase> cases;
  const std::pair<const char*, Model> models[] = {
      {"WZ50A", Model::kWZ50A}, {"WZ50C", Model::kWZ50C2}, {"WZ50D", Model::kWZ50D}};
  const std::pair<const char*, float> values[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                                  {"Inf", std::numeric_limits<float>::infinity()},
                                                  {"Huge", 1e38f},
                                                  {"MinusHuge", -1e38f}};
  for (const auto& [model, m] : models) {
    for (const auto& [value, damage] : values) {
      // One point of one RF table: the WZ50D's checksum covers the damage.
      cases.push_back({std::string(model) + "Rf" + value, m, [v = damage](sim::wz::CalImageOptions& o) {
                         o.rfValue = [v](const sim::wz::RfCell& c) { return c.table == 1 && c.point == 3 ? v : 0.0f; };
                       }});
    }
    cases.push_back({std::string(model) + "IfNaN", m,
                     [](sim::wz::CalImageOptions& o) { o.ifValue = std::numeric_limits<float>::quiet_NaN(); }});
  }
  for (const auto& [model, m] : {models[0], models[1]}) {
    for (double ratio : {kInf, -1.0, 0.0, kNaN, 1e300}) {
      cases.push_back({std::string(model) + "Ratio" + std::to_string(cases.size()), m,
                       [ratio](sim::wz::CalImageOptions& o) { o.oscillatorRatio = ratio; }});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, WzDamagedImage, ::testing::ValuesIn(DamagedImages()),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// The narrowest flat-top RBW over the whole range with noise reject asks
// for gigabytes of step rows and traces: refused before anything is
// allocated.
TEST_F(WzChecks, ASweepTooLargeToHoldIsRefused) {
  for (Model model : {Model::kWZ50A, Model::kWZ50C2}) {
    Plug(model, 10000001);
    int32_t device = -1;
    ASSERT_GE(wzOpenDevice(&device), wzNoError);
    ASSERT_EQ(wzConfigureCenterSpan(0, 3.2e9, 6.3e9), wzNoError);
    ASSERT_EQ(wzConfigureSweepCoupling(0, 1e3, 1e3, 0.001, 1, 1), wzNoError);
    EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzAllocationLimitErr);
    EXPECT_EQ(wzAbort(0), wzDeviceNotConfiguredErr);
    EXPECT_EQ(wzCloseDevice(0), wzNoError);
    sim::usb::Bus::UnplugAll();
  }
}

// The real-time exports reach the engine: its POI time, and frames whose
// traces read the tone at the level a sweep of the same settings gives.
TEST_F(WzChecks, RealTimeExportsReachTheEngine) {
  const auto unit = OpenWithTone(Model::kWZ50A, 902.5e6);
  double poi = -1.0;
  EXPECT_EQ(wzQueryRealTimePoi(0, &poi), wzDeviceNotConfiguredErr);
  EXPECT_EQ(wzQueryRealTimePoi(0, nullptr), wzNullPtrErr);
  EXPECT_EQ(wzQueryRealTimePoi(8, &poi), wzDeviceNotOpenErr);
  EXPECT_EQ(wzFetchRealTimeFrame(0, nullptr, nullptr, nullptr, nullptr), wzDeviceNotConfiguredErr);

  ASSERT_EQ(wzConfigureCenterSpan(0, 900e6, 10e6), wzNoError);
  ASSERT_EQ(wzConfigureSweepCoupling(0, 10e3, 10e3, 0.001, 0, 0), wzNoError);
  ASSERT_EQ(wzConfigureAcquisition(0, 0, 0), wzNoError);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  uint32_t length = 0;
  double binSize = 0.0;
  double start = 0.0;
  ASSERT_EQ(wzQueryTraceInfo(0, &length, &binSize, &start), wzNoError);
  std::vector<double> swept(length);
  ASSERT_EQ(wzFetchTrace(0, length, nullptr, swept.data()), wzNoError);
  const double sweptLevel = *std::max_element(swept.begin(), swept.end());
  ASSERT_EQ(wzAbort(0), wzNoError);

  Device& device = DeviceOf(0);
  ASSERT_EQ(device.ConfigureRealTime(0), wzNoError);
  ASSERT_EQ(wzQueryRealTimePoi(0, &poi), wzNoError);
  double expected = 0.0;
  ASSERT_EQ(device.GetRealTimePoi(expected), wzNoError);
  EXPECT_EQ(poi, expected);
  EXPECT_GT(poi, 0.0);

  const SweepInfo& info = device.GetSweepInfo();
  std::vector<float> min(static_cast<size_t>(info.sweepLength));
  std::vector<float> max(min.size());
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(wzQueryRealTimeInfo(0, &width, &height), wzNoError);
  std::vector<float> density(static_cast<size_t>(width * height));
  for (int frame = 0; frame < 3; ++frame) {
    const wzStatus status = wzFetchRealTimeFrame(0, min.data(), max.data(), density.data(), nullptr);
    // The host may have dropped data while a sanitizer slows it: 7 says so.
    ASSERT_TRUE(status == wzNoError || status == wzDataBreak) << status;
  }
  const auto peak = std::max_element(max.begin(), max.end());
  // dBm with the corrections, as the sweep reads it (the windows differ in
  // how much a tone between bins loses).
  EXPECT_NEAR(*peak, sweptLevel, 2.0);
  EXPECT_LE(*std::min_element(min.begin(), min.end()), *peak - 30.0);
  EXPECT_GT(*std::max_element(density.begin(), density.end()), 0.0f);
}

TEST_F(WzChecks, RoughGainTablesAreReplacedOneAtATime) {
  Plug(Model::kWZ50C2, 10000001);
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  auto& corrections = static_cast<Corrections50C&>(DeviceOf(0).GetCorrections());
  auto table = [&](bool b) {
    const auto t = corrections.RoughGainTable(b);
    return std::vector<uint8_t>(t.begin(), t.end());
  };
  const std::vector<uint8_t> a(Corrections50C::kGridPoints, 5);
  const std::vector<uint8_t> b(Corrections50C::kGridPoints, 6);
  const std::vector<uint8_t> firstB = table(true);
  EXPECT_EQ(wzAdminApplyRoughGain(0, a.data(), nullptr), wzNoError);
  EXPECT_EQ(table(false), a);
  EXPECT_EQ(table(true), firstB);
  // With the first table given, the second pointer is not read.
  EXPECT_EQ(wzAdminApplyRoughGain(0, a.data(), b.data()), wzNoError);
  EXPECT_EQ(table(true), firstB);
  EXPECT_EQ(wzAdminApplyRoughGain(0, nullptr, b.data()), wzNoError);
  EXPECT_EQ(table(true), b);
  EXPECT_EQ(wzAdminApplyRoughGain(0, nullptr, nullptr), wzNoError);
  EXPECT_EQ(table(false), a);
  EXPECT_EQ(table(true), b);
}

// A unit not yet programmed has a blank serial string: it is listed as 0 and
// serial 0 opens it, so that it can be programmed.
TEST_F(WzChecks, AUnitWithABlankSerialIsListedAndOpenedAsZero) {
  sim::wz::UnitOptions options;
  options.model = Model::kWZ50C2;
  options.serial = "";
  const auto unit = sim::wz::UsbUnit::Plug(std::move(options));
  int32_t serials[8] = {-1};
  int32_t count = 0;
  ASSERT_EQ(wzGetSerialNumberList(serials, &count), wzNoError);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(serials[0], 0);
  int32_t device = -1;
  EXPECT_GE(wzOpenDeviceBySerialNumber(&device, 0), wzNoError);
  EXPECT_EQ(device, 0);
}

}  // namespace
}  // namespace wz_test
