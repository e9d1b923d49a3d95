// What a WZ50A does with its sweep plan: the sweep command the plan gives,
// the corrections and the sweep engine.

#include "wz/core/device/wz_device_50a.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/engines/sweep/sweep_plan_command.h"

namespace wz {

wzStatus Device50A::ConfigureSweepMode(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const wzStatus planned = PlanSweep50A(s, oscRatio_, info, residuals_);
  if (planned != wzNoError) return planned;
  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  PlanSweepCommand50A(*corrections_, PortWord(), info, residuals_, command_);
  corrections_->BuildCorrectionArray(&s, &info, false);
  const wzStatus built =
      InstallSweepEngine(info.narrowFactor > 1 ? SweepEngineKind::kNarrow50A : SweepEngineKind::k50A, residuals_);
  if (built != wzNoError) return built;
  SetMode(kModeSweepAcq);
  return wzNoError;
}

}  // namespace wz
