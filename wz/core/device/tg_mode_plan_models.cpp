// The WZ50A's and WZ50C/50D's tracking-generator plans: the accessory's
// frequency grid over the span, the analyzer's front end fixed for the two
// passes, the commands of both passes, a correction array for each, and the
// engine.

#include <exception>
#include <vector>

#include "wz/core/device/device_50a.h"
#include "wz/core/device/device_50c.h"
#include "wz/core/device/tg_mode_plan.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/core/device/tg_plan.h"

namespace wz {
namespace {

// Turns the front end's attenuation, counted in steps, into dB: 2 steps become 20.0 dB.
constexpr double kDbPerAttenuationStep = 10.0;

// The settings' gain (and attenuation) stand for the plan's while it runs:
// the corrections choose from them. The client's own come back at the end.
class FrontEndOverride {
 public:
  // The initialiser list saves both values before the body overwrites them. A null attenuationDb
  // leaves the attenuation untouched, though it is still saved and written back.
  FrontEndOverride(Settings& settings, int32_t gain, const double* attenuationDb)
      : settings_(settings), gain_(settings.gain), attenuation_(settings.attenuation) {
    settings.gain = gain;
    if (attenuationDb != nullptr) settings.attenuation = *attenuationDb;
  }
  // Runs on the normal way out of the block and on the return from the catch, so a failed plan
  // also gives the client's values back.
  ~FrontEndOverride() {
    settings_.gain = gain_;
    settings_.attenuation = attenuation_;
  }
  // A copy would write the saved values back a second time, at the end of its own life.
  FrontEndOverride(const FrontEndOverride&) = delete;
  FrontEndOverride& operator=(const FrontEndOverride&) = delete;

 private:
  Settings& settings_;
  const int32_t gain_;
  const double attenuation_;
};

}  // namespace

// The firmware check comes before StopForTgPlan, so a refusal leaves a running acquisition alone.
// The inner block ends the override before the engine is installed.
wzStatus Device50A::ConfigureTgMode(uint32_t) {
  if (!plan::FirmwareDrivesTg(firmware_, false)) return wzNotSupportedErr;
  StopForTgPlan();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const plan::TgFrontEnd frontEnd = plan::ChooseTgFrontEnd(kDeviceTypeWZ50A, s.tgWideBlend);
  residuals_ = ResidualInfo{};
  std::vector<double> primary;
  std::vector<double> secondary;
  {
    FrontEndOverride override(s, frontEnd.gain, nullptr);
    try {
      plan::FillTgSweep(s, info);
      info.startBin = 0;
      corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
      SetupTGCommand();
      const int32_t perStep = plan::TgPointsPerStep(info);
      Corrections().BuildWZTGCorrectionArray(&s, &info, perStep, frontEnd.gain, frontEnd.primaryAttenuation);
      // Taken before the second build, because both results are read through the same
      // GetCorrectionArray.
      primary = corrections_->GetCorrectionArray();
      Corrections().BuildWZTGCorrectionArray(&s, &info, perStep, frontEnd.gain, frontEnd.secondaryAttenuation);
      secondary = corrections_->GetCorrectionArray();
    } catch (const std::exception&) {
      // Any standard exception ends here, not just a failed allocation. No engine is installed,
      // but sweepInfo_ may already hold part of the new plan.
      return wzAllocationLimitErr;
    }
  }
  return InstallTgEngine(true, primary, secondary);
}

// Unlike the WZ50A's plan, this one also overrides the settings' attenuation and passes gain and
// attenuation to SetupTGCommand.
wzStatus Device50C::ConfigureTgMode(uint32_t) {
  if (!plan::FirmwareDrivesTg(firmware_, IsWZ50D())) return wzNotSupportedErr;
  StopForTgPlan();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const plan::TgFrontEnd frontEnd = plan::ChooseTgFrontEnd(GetDeviceType(), s.tgWideBlend);
  const double attenuationDb = kDbPerAttenuationStep * frontEnd.primaryAttenuation;
  std::vector<double> primary;
  std::vector<double> secondary;
  {
    FrontEndOverride override(s, frontEnd.gain, &attenuationDb);
    try {
      plan::FillTgSweep(s, info);
      info.startBin = 0;
      corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
      SetupTGCommand(frontEnd.gain, static_cast<int>(attenuationDb));
      const int32_t perStep = plan::TgPointsPerStep(info);
      Corrections().BuildWZTGCorrectionArray(&s, &info, perStep, frontEnd.gain, frontEnd.primaryAttenuation);
      primary = corrections_->GetCorrectionArray();
      // The settings still hold the primary pass's attenuation here; the secondary one arrives
      // only as the last argument, in steps rather than dB.
      Corrections().BuildWZTGCorrectionArray(&s, &info, perStep, frontEnd.gain, frontEnd.secondaryAttenuation);
      secondary = corrections_->GetCorrectionArray();
    } catch (const std::exception&) {
      return wzAllocationLimitErr;
    }
  }
  return InstallTgEngine(false, primary, secondary);
}

}  // namespace wz
