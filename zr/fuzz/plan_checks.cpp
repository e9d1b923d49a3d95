#include "zr/fuzz/plan_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "instrument/base/plan_limits.h"
#include "platform/assert/always_assert.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/device/zr_device_state.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/settings/settings.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/fast_sweep/fast_sweep_engine.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "zr/engines/sweep/sweep_plan_normal.h"

using namespace zr;

namespace zr_fuzz {
namespace {

constexpr const char* kSource = "zr_plans";
constexpr double kTopHz = 21e9;
constexpr double kWidestRBW = 20e6;
constexpr double kNarrowestFuzzedRBW = 1e3;

// A finite value: within the range (as a client would ask) or, when `wild`,
// any finite pattern (as a careless client might).
double Value(platform_fuzz::SettingsTail& in, bool wild, double low, double high, bool logScale) {
  if (wild) {
    const double v = in.AnyDouble();
    return std::isfinite(v) ? v : 0.0;
  }
  return logScale ? in.LogBetween(low, high) : in.Between(low, high);
}

void SetSweep(DeviceState& state, platform_fuzz::SettingsTail& in, bool wild) {
  state.SetSweepSpeed(static_cast<ZrSweepSpeed>(in.Byte() % (zrSweepSpeedFast + 1)));
  // 0 and 2 .. 6: 1 is not a window.
  const int window = in.Byte() % zrWindowRect;
  state.SetSweepWindow(static_cast<ZrWindowType>(window == 1 ? int{zrWindowRect} : window));
  state.SetSweepScale(static_cast<ZrScale>(in.Byte() % (zrScaleLin + 1)));
  state.SetSweepSpurReject(static_cast<ZrBool>(in.Byte() % 2));
  const double center = Value(in, wild, 0.0, kTopHz, false);
  const double span = Value(in, wild, 1.0, kTopHz, true);
  state.SetSweepCenterSpan(center, span);
  // The RBW stays within what a plan builds in milliseconds (and an input of
  // zeros asks for the widest): the narrowest RBWs build correction vectors
  // of millions of bins, seconds an input, and only their sizes differ, which
  // the plan tests check.
  const double rbw = in.LogBetween(kWidestRBW, kNarrowestFuzzedRBW);
  const double vbw = Value(in, wild, 1e-3, 20e6, true);
  state.SetSweepCoupling(rbw, vbw, Value(in, wild, 1e-6, 100.0, true));
}

void SetIQ(DeviceState& state, platform_fuzz::SettingsTail& in, bool wild) {
  state.SetIQSampleRate(1 << (in.Byte() % 13));
  state.SetIQCenterFreq(Value(in, wild, 0.0, kTopHz, false));
  state.SetIQBandwidth(zrFalse, Value(in, wild, 1.0, 100e6, true));
}

bool Finite(const DSP::Vector<float>& v, int count) {
  return std::all_of(v.mem, v.mem + count, [](float x) { return std::isfinite(x); });
}

// A plan that succeeds gives a trace within the bound, every capture's level
// offset a number and every correction vector numbers.
void CheckSweepPlan(ZrStatus status, const ZrSweepSettings& settings, const SweepSetup& setup) {
  ALWAYS_ASSERT(kSource, status == zrNoError || status == zrInvalidConfigurationErr || status == zrAllocationErr);
  if (status != zrNoError) return;
  ALWAYS_ASSERT(kSource, settings.sweepSize <= instrument::kMaxPlanPoints && settings.binSize > 0.0);
  ALWAYS_ASSERT(kSource, setup.stepCount >= 1 && setup.fftSize >= 1);
  for (const PatchSetup& patch : setup.patches) {
    ALWAYS_ASSERT(kSource, std::isfinite(patch.levelOffset));
    ALWAYS_ASSERT(kSource, !patch.useCorrection || Finite(patch.correction, setup.fftSize));
  }
}

}  // namespace

void CheckPlans(const Corrections& corrections, FrontEnd& frontEnd, bool zr90,
                platform_fuzz::SettingsTail& in) {
  DeviceInfo info{};
  info.deviceType = zr90 ? zrDeviceTypeZR90B : zrDeviceTypeZR80A;
  DeviceState state(info);
  const bool wild = in.Flag();
  SetSweep(state, in, wild);
  SetIQ(state, in, wild);

  uint32_t gpioWord = 0;
  SweepPlanDevice device;
  device.deviceType = info.deviceType;
  device.preselector = in.Flag();
  device.gpioWord = &gpioWord;
  device.corrections = &corrections;
  device.frontEnd = &frontEnd;

  // As the configure call: the RBW within the sweep's limits, then the plan
  // the settings choose.
  ZrSweepSettings sweep = state.SweepRecord();
  sweep.rbw = std::clamp(sweep.rbw, kMinSweepRBW, kMaxSweepRBW);
  if (ChooseSweepPlan(sweep, device.preselector) == SweepPlanKind::kFast) {
    FastSweepPlan plan;
    const ZrStatus status = PlanFastSweep(device, sweep, plan);
    CheckSweepPlan(status, sweep, plan.setup);
  } else {
    NormalSweepPlan plan;
    const ZrStatus status = PlanNormalSweep(device, sweep, plan);
    CheckSweepPlan(status, sweep, plan.setup);
  }

  IQSettings iq = state.IQRecord();
  const IQUSBPlan plan = PlanIQUSB(device, GPIOSwitchState{}, iq);
  ALWAYS_ASSERT(kSource, plan.status == zrNoError || plan.status == zrSpanLimited);
  ALWAYS_ASSERT(kSource, std::isfinite(plan.tuning.levelOffsetDb) && std::isfinite(plan.tuning.tunedFrequency));
  ALWAYS_ASSERT(kSource, iq.sampleRate > 0.0 && std::isfinite(iq.bandwidth));
}

}  // namespace zr_fuzz
