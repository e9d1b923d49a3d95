// The WZ50C's and WZ50D's mode set-ups: what they do with the engines'
// plans of a sweep (and of the band-zero-only sweep), an I/Q stream, a
// real-time acquisition, audio and a tracking-generator sweep (the commands
// they send are in wz_device_50c_commands.cpp).

#include <cmath>
#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50c.h"
#include "wz/core/device/wz_device_configure.h"
#include "wz/core/model/tuning.h"
#include "wz/engines/audio/audio_plan.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/realtime/realtime_plan.h"
#include "wz/engines/sweep/sweep_plan_50c.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"

namespace wz {
namespace {

// Each set-up writes a plan into sweepInfo_, has corrections_ choose for that plan at the unit's
// present temperature, fills the command and installs the engine that will take the data. The
// order matters: the command draws on the configured corrections, and the fetches refuse until the
// mode is set and its engine is in place. Sweep and tracking-generator set-ups leave sending to
// the fetch, which queues a command for each sweep or pass; the I/Q, real-time and audio set-ups
// queue their streaming command themselves. A failed plan or engine build returns before the new
// mode is set.
constexpr uint32_t kBandZeroOnlyFlag = 1u << 31;

constexpr double kDbPerAttenuationStep = 10.0;

}  // namespace

wzStatus Device50C::ConfigureSweep(uint32_t flag) {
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
  SetMode(kModeSweepAcq);
  return wzNoError;
}

// Unlike the full sweep, this plan reports no status and no correction array is built here. The
// mode is the same, so GetSweep serves both and only the engine differs.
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

wzStatus Device50C::ConfigureIQ(uint32_t flags) {
  const bool triggers = (flags & kIQTriggersFlag) != 0 && ExpectingExternalTriggers();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  // Judged by the requested centre, not the tuned one; a centre exactly at the top already counts
  // as above band zero.
  const bool bandZero = s.center < (IsWZ50D() ? kBandZeroTop50D : kBandZeroTop50C);
  PlanIQ(info);
  s.logScale = false;
  // The division turns the requested centre into the unit's own scale: with a ratio of 1.000001, 1
  // GHz is tuned as about 999.999 MHz.
  const double grid = TuneIQ(info, s.center / oscRatio_, kLOGrid50CD);
  std::vector<double> gains;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid, bandZero || (flags & kIQBandZeroDirectFlag) != 0);
    info.bandZero = bandZero;
    if (bandZero) {
      Corrections().BuildBandZeroCorrectionArray(gains, s.center);
    } else {
      corrections_->BuildIFCorrectionArray(&s, &info, gains);
    }
    // dB to amplitude ratios.
    for (double& g : gains) g = std::pow(10.0, g / 20.0);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  const bool direct = (flags & (kIQDirectFlag | kIQBandZeroDirectFlag)) != 0;
  const wzStatus built = InstallIQEngine(triggers, direct, std::move(gains));
  if (built != wzNoError) return built;
  AddCommand();
  SetMode(kModeIQ);
  return wzNoError;
}

wzStatus Device50C::ConfigureRealTime(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const double grid = PlanRealTime(s, oscRatio_, kRealTime50CD, info);
  // A negative grid is the plan's refusal, so it is caught before any command is written.
  if (grid < 0) return wzInvalidParameterErr;
  std::vector<double> corrections;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid, false);
    corrections_->BuildIFCorrectionArray(&s, &info, corrections);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  // With a linear scale a correction of 20 dB becomes a factor of 10 and 0 dB a factor of 1.
  ToScale(s, corrections);
  // This also sets the mode and queues command_, so SetupRealTimeCommand must have filled it by
  // now.
  return InstallRealTimeEngine(corrections, true);
}

wzStatus Device50C::ConfigureAudio() {
  Settings& s = *settings_;
  PlanAudio(s, oscRatio_, kLOGrid50CD, sweepInfo_);
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, sweepInfo_);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  SetupRealTimeCommand(s.center, false);
  // SetupRealTimeCommand has just replaced the patches with the one for this centre, so entry 0
  // holds the inversion of the band in the command.
  const bool inverted = !sweepInfo_.patches.Empty() && sweepInfo_.patches[0].inversion != 0;
  const bool bandZero = s.center < (IsWZ50D() ? kBandZeroTop50D : kBandZeroTop50C);
  return InstallAudioEngine(s.center, inverted, bandZero);
}

wzStatus Device50C::ConfigureTGSweep(uint32_t) {
  // Checked before StopForTgPlan, so an unsupported request does not abort a running acquisition.
  if (!FirmwareDrivesTg(firmware_, IsWZ50D())) return wzNotSupportedErr;
  StopForTgPlan();
  const TgFrontEnd frontEnd = ChooseTgFrontEnd(GetDeviceType(), settings_->tgWideBlend);
  // Two steps give 20.0 dB here; that value replaces the settings' attenuation while the passes
  // are planned and reaches SetupTGCommand as the integer 20.
  const double attenuationDb = kDbPerAttenuationStep * frontEnd.primaryAttenuation;
  std::vector<double> primary;
  std::vector<double> secondary;
  const wzStatus planned = PlanTgPasses(
      *settings_, sweepInfo_, *corrections_, decoder_.GetDiagnostics().temperature, frontEnd, &attenuationDb,
      [&] { SetupTGCommand(frontEnd.gain, static_cast<int>(attenuationDb)); },
      [this](int perStep, int gain, int attenuation) {
        // Runs once for each pass, with the attenuation in steps rather than dB. PlanTgPasses
        // takes the array out of corrections_ after each run.
        Corrections().BuildWZTGCorrectionArray(settings_.get(), &sweepInfo_, perStep, gain, attenuation);
      },
      primary, secondary);
  if (planned != wzNoError) return planned;
  return InstallTgEngine(false, primary, secondary);
}

}  // namespace wz
