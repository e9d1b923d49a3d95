// The WZ50A's mode set-ups: what it does with the engines' plans of a
// sweep, an I/Q stream, a real-time acquisition, audio and a
// tracking-generator sweep (the commands they send are in
// wz_device_50a_commands.cpp).

#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50a.h"
#include "wz/core/device/wz_device_configure.h"
#include "wz/core/model/tuning.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/engines/audio/audio_plan.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/realtime/realtime_plan.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/engines/sweep/sweep_plan_command.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"

namespace wz {

wzStatus Device50A::ConfigureSweep(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  // The plan fills info and residuals_, which the later steps read. The corrections are configured
  // before the command is planned because the planner takes them as input. Unlike ConfigureIQ,
  // this method makes no AddCommand call itself.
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

wzStatus Device50A::ConfigureIQ(uint32_t flags) {
  // The caller's flag alone is not enough: triggers are passed on only if the device also expects
  // external ones.
  const bool triggers = (flags & kIQTriggersFlag) != 0 && ExpectingExternalTriggers();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  PlanIQ(info);
  // This changes the device's own settings, and must come before the correction array is built
  // from them below.
  s.logScale = false;
  // Dividing by the oscillator ratio offsets the unit's clock error: a 1 GHz centre at a ratio of
  // 1.000001 is tuned as about 999.999 MHz.
  const double grid = TuneIQ(info, s.center / oscRatio_, kLOGrid50A);
  residuals_ = ResidualInfo{};
  std::vector<double> gains;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    // Needs the corrections configured, since it takes the band's gain and attenuation from them,
    // and must precede the correction array, since it writes the patch and band into info.
    SetupRealTimeCommand(grid);
    // With log scale off the correction values are amplitude ratios.
    corrections_->BuildIFCorrectionArray(&s, &info, gains);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  const wzStatus built = InstallIQEngine(triggers, (flags & kIQDirectFlag) != 0, std::move(gains));
  if (built != wzNoError) return built;
  AddCommand();
  SetMode(kModeIQ);
  return wzNoError;
}

wzStatus Device50A::ConfigureRealTime(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const double grid = PlanRealTime(s, oscRatio_, kRealTime50A, info);
  // A negative frequency is the plan's refusal; it is caught before residuals_, the corrections or
  // the command are touched.
  if (grid < 0) return wzInvalidParameterErr;
  residuals_ = ResidualInfo{};
  std::vector<double> corrections;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid);
    corrections_->BuildIFCorrectionArray(&s, &info, corrections);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  // Log scale is not forced off here as it is for I/Q, so the values pass through ToScale with the
  // current settings before the engine gets them.
  ToScale(s, corrections);
  return InstallRealTimeEngine(corrections, false);
}

wzStatus Device50A::ConfigureAudio() {
  Settings& s = *settings_;
  PlanAudio(s, oscRatio_, kLOGrid50A, sweepInfo_);
  residuals_ = ResidualInfo{};
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, sweepInfo_);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  // The command and the engine both use s.center as it stands after PlanAudio. No IF correction
  // array is built for audio; the corrections are configured because the command reads its gain
  // and attenuation from them.
  SetupRealTimeCommand(s.center);
  return InstallAudioEngine(s.center, false, false);
}

wzStatus Device50A::ConfigureTGSweep(uint32_t) {
  // Checked before StopForTgPlan, so an unsupported request leaves the current mode as it was.
  if (!FirmwareDrivesTg(firmware_, false)) return wzNotSupportedErr;
  StopForTgPlan();
  residuals_ = ResidualInfo{};
  // SetupTGCommand makes the same choice from the same device type and wide-blend setting, so the
  // gain in the command agrees with the one planned here.
  const TgFrontEnd frontEnd = ChooseTgFrontEnd(kDeviceTypeWZ50A, settings_->tgWideBlend);
  std::vector<double> primary;
  std::vector<double> secondary;
  const wzStatus planned = PlanTgPasses(
      *settings_, sweepInfo_, *corrections_, decoder_.GetDiagnostics().temperature, frontEnd, nullptr,
      [this] { SetupTGCommand(); },
      [this](int perStep, int gain, int attenuation) {
        Corrections().BuildWZTGCorrectionArray(settings_.get(), &sweepInfo_, perStep, gain, attenuation);
      },
      primary, secondary);
  if (planned != wzNoError) return planned;
  return InstallTgEngine(true, primary, secondary);
}

}  // namespace wz
