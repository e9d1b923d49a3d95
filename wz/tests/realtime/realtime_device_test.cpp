// Real-time frames from a device opened against a simulated unit whose input
// holds a tone: the plan tunes the unit's fixed LO, the data path feeds the
// engine, and the tone shows in its column, also on a mirrored band. The
// initiate gate does not admit real-time yet, so the plan is called on the
// device directly, with the settings a sweep's initiate handed it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/wz/signal_source.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

class WzRealTimeDevice : public UnitTest {
 protected:
  // Hands the device the settings through a sweep's initiate, then stops it.
  static Device& Configured(double center, double span) {
    EXPECT_EQ(wzConfigureCenterSpan(0, center, span), wzNoError);
    EXPECT_EQ(wzConfigureSweepCoupling(0, 10e3, 10e3, 0.001, 1, 0), wzNoError);
    EXPECT_EQ(wzConfigureAcquisition(0, 0, 0), wzNoError);
    EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
    EXPECT_EQ(wzAbort(0), wzNoError);
    return *wz::Devices().At(0);
  }
};

struct RealTimeCase {
  const char* name;
  Model model;
  double center, tone;
  bool mirrored;
};

// One model band a process: each streams for a while under the sanitizers.
class WzRealTimeBand : public WzRealTimeDevice, public ::testing::WithParamInterface<RealTimeCase> {};

TEST_P(WzRealTimeBand, ToneShowsInItsColumn) {
  const RealTimeCase& c = GetParam();
  const auto unit = OpenWithTone(c.model, c.tone);
  Device& device = Configured(c.center, 10e6);
  ASSERT_EQ(device.ConfigureRealTime(0), wzNoError);
  double poi = 0.0;
  EXPECT_EQ(device.GetRealTimePoi(poi), wzNoError);
  EXPECT_GT(poi, 0.0);

  const SweepInfo& info = device.GetSweepInfo();
  ASSERT_FALSE(info.patches.Empty());
  EXPECT_EQ(info.patches[0].inversion != 0, c.mirrored);
  std::vector<float> min(static_cast<size_t>(info.sweepLength));
  std::vector<float> max(min.size());
  for (int frame = 0; frame < 3; ++frame) {
    const wzStatus status = device.GetRealTimeFrame(min.data(), max.data(), nullptr, nullptr);
    // The host may have dropped data while a sanitizer slows it: 7 says so.
    ASSERT_TRUE(status == wzNoError || status == wzDataBreak) << status;
  }
  const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
  EXPECT_NEAR(static_cast<double>(peak), (c.tone - info.startFrequency) / info.binSize, 2.0);
  EXPECT_GT(max[peak], max[(peak + max.size() / 2) % max.size()] + 20.0);  // dBm

  EXPECT_EQ(wzAbort(0), wzNoError);
  EXPECT_EQ(device.GetRealTimeFrame(min.data(), max.data(), nullptr, nullptr), wzDeviceNotConfiguredErr);
  wzCloseDevice(0);
}

// The WZ50C's band 1 is mirrored on its second revision.
INSTANTIATE_TEST_SUITE_P(ModelBands, WzRealTimeBand,
                         ::testing::Values(RealTimeCase{"WZ50A", Model::kWZ50A, 900.2e6, 902.7e6, false},
                                           RealTimeCase{"WZ50C2Mirrored", Model::kWZ50C2, 900.2e6, 897.1e6, true}),
                         [](const ::testing::TestParamInfo<RealTimeCase>& info) { return info.param.name; });

// A frame later than the engine's own wait is waited for while the unit
// streams; a unit that stalls its stream ends the wait with a failure.
TEST_F(WzRealTimeDevice, AStalledStreamEndsTheFrameWaitWithAFailure) {
  const auto unit = OpenWithTone(Model::kWZ50A, 902.7e6);
  Device& device = Configured(900.2e6, 10e6);
  ASSERT_EQ(device.ConfigureRealTime(0), wzNoError);
  std::vector<float> max(static_cast<size_t>(device.GetSweepInfo().sweepLength));
  ASSERT_GE(device.GetRealTimeFrame(nullptr, max.data(), nullptr, nullptr), wzNoError);

  sim::wz::UnitFaults stall;
  stall.holdData = true;
  unit->SetFaults(stall);
  // Frames built before the stall still come (a data break, 7, is a warning
  // a slowed host may see); then the wait fails.
  wzStatus status = wzNoError;
  for (int frame = 0; frame < 40 && status >= wzNoError; ++frame) {
    status = device.GetRealTimeFrame(nullptr, max.data(), nullptr, nullptr);
  }
  EXPECT_LT(status, wzNoError);
  unit->SetFaults({});
  wzCloseDevice(0);
}

TEST_F(WzRealTimeDevice, SpanBeyondTheLimitsBuildsNothing) {
  const auto unit = OpenWithTone(Model::kWZ50A, 900e6);
  Device& device = Configured(900e6, 25e6);
  EXPECT_EQ(device.ConfigureRealTime(0), wzInvalidParameterErr);
  EXPECT_TRUE(device.IsIdle());
  double poi = 0.0;
  EXPECT_EQ(device.GetRealTimePoi(poi), wzDeviceNotConfiguredErr);
  wzCloseDevice(0);
}

}  // namespace
}  // namespace wz_test
