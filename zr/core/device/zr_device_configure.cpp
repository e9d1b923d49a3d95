// Device configuration: the mode gate of Configure, the hand-over from the
// previous engine to the next that every configuration shares, the choice
// between the normal and the fast sweep, and the plans of the engines that
// Configure does not admit.

#include <algorithm>
#include <cmath>

#include "dsp/window.h"
#include "zr/core/model/sampling.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/sweep/sweep_plan_normal.h"

namespace zr {

namespace {

// Longest window (samples) the fast sweep takes.
constexpr int kMaxFastSweepFFT = 16999;

}  // namespace

SweepPlanKind ChooseSweepPlan(const ZrSweepSettings& settings, bool preselector) {
  if (settings.speed == zrSweepSpeedNormal) return SweepPlanKind::kNormal;
  if (settings.speed == zrSweepSpeedFast) return SweepPlanKind::kFast;
  const double bandwidth = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));
  auto n = static_cast<int64_t>(std::trunc(bandwidth * kClockRate / settings.rbw));
  n -= n % 2;
  const bool fastFits = n <= kMaxFastSweepFFT && settings.rbw == settings.vbw && !preselector &&
                        settings.spurReject != zrTrue;
  return fastFits ? SweepPlanKind::kFast : SweepPlanKind::kNormal;
}

ZrStatus Device::PrepareForPlan() {
  DestroyEngines();
  mode_ = zrModeIdle;
  if (powerState_ != zrPowerStateOn && !HasOutstandingSweeps()) SendPowerState(zrPowerStateOn);
  corrections_.UpdateTempState(GetRFBoardTemperature());
  statusReader_.Reconfigure();
  triggerReader_.Reset();
  if (IsZR90()) frontEnd_.ZR90().UpdateTemp();
  UpdateDeviceTimebase();
  return transport_->TransferStatus();
}

ZrStatus Device::EnterMode(ZrMode mode, ZrStatus planned) {
  if (planned < zrNoError) return planned;  // the plan left nothing behind
  mode_ = mode;
  return planned;
}

ZrStatus Device::Configure(ZrMode mode) {
  // Sweep (1) and I/Q streaming (3) only; the running engine stays otherwise.
  if ((static_cast<uint32_t>(mode) & ~2u) != 1u) return zrInvalidConfigurationErr;

  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  SweepPlanDevice device = PlanRecord();
  if (mode == zrModeIQStreaming) {
    return EnterMode(mode, BuildIQEngine(device, gpioSwitching_, *this, iq_, iqEngine_));
  }
  const double configured = sweep_.rbw;
  const double inRange = std::clamp(configured, kMinSweepRBW, kMaxSweepRBW);
  sweep_.rbw = std::max(inRange, NarrowestSweepRBW(sweep_.window));
  // An RBW the window cannot reach takes the VBW with it: the sweep averages
  // as many blocks as the settings asked for.
  sweep_.vbw *= sweep_.rbw / inRange;
  const ZrStatus planned = EnterMode(mode, BuildSweepEngine(ChooseSweepPlan(sweep_, preselector_), device, sweep_,
                                                            *this, *transport_, sweepEngine_));
  return planned == zrNoError && sweep_.rbw != configured ? zrSettingClamped : planned;
}

ZrStatus Device::ConfigureNarrowSweep() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  SweepPlanDevice device = PlanRecord();
  return EnterMode(zrModeSweeping,
                   BuildSweepEngine(SweepPlanKind::kNarrow, device, sweep_, *this, *transport_, sweepEngine_));
}

ZrStatus Device::ConfigureHWRealTime() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  return EnterMode(zrModeRealTime,
                   BuildHWRealTimeEngine(PlanRecord(), *this, *transport_, realTime_, realTimeEngine_));
}

ZrStatus Device::ConfigureSWRealTime() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  return EnterMode(zrModeRealTime,
                   BuildSWRealTimeEngine(PlanRecord(), *this, *transport_, realTime_, realTimeEngine_));
}

ZrStatus Device::ConfigureAudio() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  const ZrStatus planned =
      BuildAudioEngine(PlanRecord(), gpioSwitching_, *this, iq_, audio_, iqEngine_, audioEngine_);
  // A warning of the I/Q plan leaves a stream but no audio: no audio mode.
  if (planned != zrNoError) {
    DestroyEngines();
    return planned;
  }
  return EnterMode(zrModeAudio, planned);
}

ZrStatus Device::ConfigureSegmentedIQ() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  return EnterMode(zrModeSegmentedIQ,
                   BuildSegmentedIQEngine(PlanRecord(), *this, *transport_, segIQ_, segmentedEngine_));
}

ZrStatus Device::ConfigureIQSweepList(bool networked) {
  // A list planned for the other link would stream at the wrong rate.
  if (networked != IsNetworked()) return zrInvalidConfigurationErr;
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  return EnterMode(zrModeIQSweepList, BuildIQSweepListEngine(networked, PlanRecord(), *this, *transport_,
                                                             sweepList_, sweepListEngine_));
}

ZrStatus Device::ConfigureIQSweepListUSB() { return ConfigureIQSweepList(false); }

ZrStatus Device::ConfigureIQSweepListNet() { return ConfigureIQSweepList(true); }

ZrStatus Device::ConfigureCustomData() {
  if (const ZrStatus lost = PrepareForPlan(); lost < zrNoError) return lost;
  return BuildCustomDataEngine(*transport_, customEngine_);
}

}  // namespace zr
