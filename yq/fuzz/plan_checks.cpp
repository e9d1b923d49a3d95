#include "yq/fuzz/plan_checks.h"

#include <algorithm>
#include <cmath>

#include "platform/assert/always_assert.h"
#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/device/yq_device_state.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/iq/iq_plan.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/sweep/sweep_bin_offsets.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace yq_fuzz {
namespace {

constexpr const char* kSource = "yq_plans";
constexpr int kMaxDecimationShift = 13;  // the exports admit powers of two up to 8192
constexpr double kWidestRBW = 20e6;
constexpr double kNarrowestFuzzedRBW = 1e3;

// The settings records as the setters leave them (the device reads them the
// same way when it configures).
struct PlanSettings : yq::DeviceState {
  using yq::DeviceState::iq_;
  using yq::DeviceState::sweep_;
};

// A finite value: within the range (as a client would ask) or, when `wild`,
// any finite pattern (as a careless client might).
double Value(platform_fuzz::SettingsTail& in, bool wild, double low, double high, bool logScale) {
  if (wild) {
    const double v = in.AnyDouble();
    return std::isfinite(v) ? v : 0.0;
  }
  return logScale ? in.LogBetween(low, high) : in.Between(low, high);
}

bool Finite(const Cplx32f& tap) { return std::isfinite(tap.re) && std::isfinite(tap.im); }

void CheckPatch(const yq::PatchSetup& patch) {
  ALWAYS_ASSERT(kSource, std::isfinite(patch.gainOffset) && std::isfinite(patch.loFreq));
  ALWAYS_ASSERT(kSource, std::all_of(patch.taps.begin(), patch.taps.end(), Finite));
}

}  // namespace

void CheckPlans(const yq::Corrections& corrections, platform_fuzz::SettingsTail& in) {
  PlanSettings state;
  const bool wild = in.Flag();
  state.SetSweepWindow(static_cast<YqWindowType>(in.Byte() % (yqWindowRect + 1)));
  state.SetSweepScale(static_cast<YqScale>(in.Byte() % (yqScaleFullScale + 1)));
  const double start = Value(in, wild, 0.0, 15e9, false);
  state.SetSweepStartStop(start, start + Value(in, wild, 1.0, 15e9, true));
  // The RBW stays within what a plan builds in milliseconds (and an input of
  // zeros asks for the widest): only the sizes of narrower plans differ.
  const double rbw = in.LogBetween(kWidestRBW, kNarrowestFuzzedRBW);
  state.SetSweepCoupling(rbw, Value(in, wild, 1e-3, 20e6, true), Value(in, wild, 1e-6, 100.0, true));
  state.SetIQSampleRate(1 << (in.Byte() % (kMaxDecimationShift + 1)));
  state.SetIQCenterFreq(Value(in, wild, 0.0, 15e9, false));
  state.SetIQBandwidth(Value(in, wild, 1.0, 100e6, true));

  const yq::SweepPlanDevice device{};
  yq::YQ70Config frontEnd;
  {
    yq::SweepSettings sweep = state.sweep_;
    yq::SweepPlan sweepPlan;
    yq::SweepBinOffsets offsets;
    // A plan past the bound (a wild range of a few thousand GHz) is refused
    // with nothing built.
    const YqStatus status = yq::PlanSweep(sweep, device, corrections, frontEnd, sweepPlan, offsets);
    ALWAYS_ASSERT(kSource, status == yqNoError || status == yqAllocationErr);
    if (status == yqNoError) {
      ALWAYS_ASSERT(kSource, std::isfinite(sweep.binSize) && sweep.binSize > 0.0);
      std::for_each(sweepPlan.setup.patches.begin(), sweepPlan.setup.patches.end(), CheckPatch);
    }
  }
  yq::IQSettings iq = state.iq_;
  yq::IQPlan plan;
  yq::PlanIQ(iq, device, corrections, frontEnd, plan);
  CheckPatch(plan.patch);
  ALWAYS_ASSERT(kSource, std::isfinite(plan.patch.tunedFreq));
}

}  // namespace yq_fuzz
