// ZrDevice::Configure: the mode gate, the hand-over from the previous engine
// to the next, and the choice between the normal and the fast sweep.

#include <algorithm>
#include <cmath>

#include "dsp/window.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"

namespace {

constexpr double kSweepSampleRate = 250e6;
// Longest window (samples) the fast sweep takes.
constexpr int kMaxFastSweepFFT = 16999;

}  // namespace

SweepPlanKind ChooseSweepPlan(const ZrSweepSettings& settings, bool preselector) {
  if (settings.speed == zrSweepSpeedNormal) return SweepPlanKind::kNormal;
  if (settings.speed == zrSweepSpeedFast) return SweepPlanKind::kFast;
  const double bandwidth = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));
  auto n = static_cast<int64_t>(std::trunc(bandwidth * kSweepSampleRate / settings.rbw));
  n -= n % 2;
  const bool fastFits = n <= kMaxFastSweepFFT && settings.rbw == settings.vbw && !preselector &&
                        settings.spurReject != zrTrue;
  return fastFits ? SweepPlanKind::kFast : SweepPlanKind::kNormal;
}

ZrStatus ZrDevice::Configure(ZrMode mode) {
  // Sweep (1) and I/Q streaming (3) only; the running engine stays otherwise.
  if ((static_cast<uint32_t>(mode) & ~2u) != 1u) return zrInvalidConfigurationErr;

  DestroyEngines();
  mode_ = zrModeIdle;
  if (powerState_ != zrPowerStateOn && !HasOutstandingSweeps()) SendPowerState(zrPowerStateOn);
  corrections_.UpdateTempState(GetRFBoardTemperature());
  statusReader_.Reconfigure();
  triggerReader_.Reset();
  if (IsZR90()) frontEnd_.ZR90().UpdateTemp();
  UpdateDeviceTimebase();

  ZrStatus status;
  if (mode == zrModeIQStreaming) {
    status = BuildIQEngine();
  } else {
    sweep_.rbw = std::clamp(sweep_.rbw, kMinSweepRBW, kMaxSweepRBW);
    status = BuildSweepEngine(ChooseSweepPlan(sweep_, preselector_));
  }
  if (status < zrNoError) return status;  // the plan left nothing behind
  mode_ = mode;
  return status;
}
