// The real-time engines and the narrow-span sweep built, as the device's
// configure call would build them, on a ZrDevice opened against a simulated
// ZR80A: its plan record, itself as the engines' device, its transport. Each
// shows the scene's tone where the plan says and at the level the
// calibration gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/core/transport/device_interface_usb.h"
#include "zr/core/settings/settings.h"
#include "zr/core/device/zr_device.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/engines/sweep/sweep_narrow.h"
#include "zr/engines/sweep/sweep_narrow_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "zr/tests/realtime/realtime_test_host.h"

// The plan record is the device's own business; the plans get it from its
// configure call, this test from here.
struct ZrDeviceTestAccess {
  static SweepPlanDevice PlanRecord(ZrDevice& device) { return device.PlanRecord(); }
};

namespace {

constexpr int kSerial = 10000002;
constexpr double kToneDbm = -30.0;

class DeviceEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulated_.emplace(kSerial);
    auto transport = std::make_unique<DeviceInterfaceUSB>(2048);
    ASSERT_EQ(transport->Connect(kSerial), zrNoError);
    device_ = std::make_unique<ZrDevice>(transport.release());
    ASSERT_EQ(device_->InitializeDevice(), zrNoError);
    // As a configuration does: the temperature drift counts from now.
    device_->StatusReader().Reconfigure();
    record_ = ZrDeviceTestAccess::PlanRecord(*device_);
  }
  void TearDown() override {
    device_.reset();
    simulated_.reset();
  }

  void SetTone(double frequency) {
    simulated_->Analyzer().SetScene({{{frequency, kToneDbm}}, -165.0});
  }
  // The simulated converter puts a tone below its full scale; the
  // calibration adds its level offset.
  static double Reading(double dbm, float levelOffset) {
    return dbm - sim::zr::IQStreamSynth::kFullScaleDbm + levelOffset;
  }
  // One real-time frame's maximum trace.
  static std::vector<float> MaxTrace(RealTimeInterface& engine, const ZrRealTimeSettings& s) {
    std::vector<float> max(static_cast<size_t>(s.sweepSize));
    ZrRealTimeFrame frame;
    frame.maxTrace = max.data();
    EXPECT_GE(engine.GetFrame(&frame), zrNoError);
    return max;
  }

  std::optional<rt_test::SimulatedUnit> simulated_;
  std::unique_ptr<ZrDevice> device_;
  SweepPlanDevice record_;
};

size_t PeakOf(const std::vector<float>& trace) {
  return static_cast<size_t>(std::max_element(trace.begin(), trace.end()) - trace.begin());
}

TEST_F(DeviceEnginesTest, HardwareRealTime) {
  ZrRealTimeSettings s{};
  SetDefaults(s);
  s.center = 1028.125e6;  // the LO on the 39.0625 MHz grid the simulator decodes
  s.span = 100e6;
  s.rbw = 100e3;
  const RealTimeHWPlan plan = PlanRealTimeHW(record_, s);
  SetTone(1.02e9);
  std::unique_ptr<RealTimeInterface> engine;
  ZrRealTimeSettings configured = s;
  ASSERT_EQ(ConfigureRealTimeHW(record_, *device_, device_->Transport(), configured, engine),
            zrNoError);
  const std::vector<float> max = MaxTrace(*engine, s);
  EXPECT_EQ(PeakOf(max),
            static_cast<size_t>(std::lround((1.02e9 - s.actualStartFreq) / s.binSize)));
  EXPECT_NEAR(max[PeakOf(max)], Reading(kToneDbm, plan.levelOffset), 0.1);
}

TEST_F(DeviceEnginesTest, SoftwareRealTime) {
  ZrRealTimeSettings s{};
  SetDefaults(s);
  s.span = 20e6;
  const RealTimeSWPlan plan = PlanRealTimeSW(record_, s);
  SetTone(s.actualStartFreq + 1230 * s.binSize);
  std::unique_ptr<RealTimeInterface> engine;
  ZrRealTimeSettings configured = s;
  ASSERT_EQ(ConfigureRealTimeSW(record_, *device_, device_->Transport(), configured, engine),
            zrNoError);
  const std::vector<float> max = MaxTrace(*engine, s);
  EXPECT_EQ(PeakOf(max), 1230u);
  EXPECT_NEAR(max[1230], Reading(kToneDbm, plan.patch.levelOffset), 0.5);
}

TEST_F(DeviceEnginesTest, NarrowSpanSweep) {
  ZrSweepSettings s{};
  SetDefaults(s);
  s.center = 1e9;
  s.span = 100e3;
  s.rbw = s.vbw = 100;
  const NarrowSweepPlan plan = PlanSweepNarrow(record_, s);
  SetTone(s.actualStartFreq + 1400 * s.binSize);
  std::unique_ptr<EngineSweepNarrow> engine;
  ZrSweepSettings configured = s;
  ASSERT_EQ(ConfigureSweepNarrow(record_, configured, *device_, device_->Transport(), engine),
            zrNoError);
  std::vector<float> max(s.sweepSize);
  ASSERT_EQ(engine->GetSweep(nullptr, max.data(), nullptr), zrNoError);
  EXPECT_EQ(PeakOf(max), 1400u);
  EXPECT_NEAR(max[1400], Reading(kToneDbm, plan.patch.levelOffset), 0.5);
}

}  // namespace
