// What a WZ50C/50D does with its sweep plans (the sweep and the
// band-zero-only sweep): the sweep command the plan gives, the corrections
// and the sweep engines.

#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/sweep/sweep_plan_50c.h"
#include "wz/engines/sweep/sweep_plan_command.h"

namespace wz {
namespace {

// Plans a sweep into sweepInfo_, derives the command from it and installs the engine that GetSweep
// reads. The corrections are configured between plan and command, because PlanSweepCommand hands
// both to the command's builder. Nothing is sent here: GetSweep queues a command for each sweep.
constexpr uint32_t kBandZeroOnlyFlag = 1u << 31;

}  // namespace

wzStatus Device50C::ConfigureSweepMode(uint32_t flag) {
  if ((flag & kBandZeroOnlyFlag) != 0) return ConfigureBandZeroOnlySweep();
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const wzStatus planned = PlanSweep50C(s, oscRatio_, info);
  if (planned != wzNoError) return planned;

  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  PlanSweepCommand();
  corrections_->BuildCorrectionArray(&s, &info, false);
  const wzStatus built = InstallSweepEngine(SweepEngineKind::k50C);
  if (built != wzNoError) return built;
  // Set last, so a failed engine build leaves the mode as it was.
  SetMode(kModeSweepAcq);
  return wzNoError;
}

wzStatus Device50C::ConfigureBandZeroOnlySweep() {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  PlanBandZeroOnlySweep50C(s, oscRatio_, info);
  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  PlanSweepCommand();
  const wzStatus built = InstallSweepEngine(SweepEngineKind::kBandZeroCal50C);
  if (built != wzNoError) return built;
  SetMode(kModeSweepAcq);
  return wzNoError;
}

// Shared by both sweeps, which differ here only in what sweepInfo_ holds; a stale plan would
// therefore give a stale command.
void Device50C::PlanSweepCommand() {
  PlanSweepCommand50C({*settings_, Corrections(), GetDeviceType(), GetRev(), PortWord(), uartSweepList_}, sweepInfo_,
                      command_);
}

}  // namespace wz
