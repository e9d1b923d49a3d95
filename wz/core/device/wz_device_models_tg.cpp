// The WZ50A's and WZ50C/50D's tracking-generator plans: the accessory's
// frequency grid over the span, the analyzer's front end fixed for the two
// passes, the commands of both passes, a correction array for each, and the
// engine.

#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50a.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"
#include "wz/engines/tg_sweep/tg_sweep_plan.h"
#include "wz/core/transport/usb_discovery.h"

namespace wz {
namespace {

constexpr double kDbPerAttenuationStep = 10.0;

// The settings' gain (and attenuation) stand for the plan's while it runs:
// the corrections choose from them. The client's own come back at the end.
class FrontEndOverride {
 public:
  FrontEndOverride(Settings& settings, int32_t gain, const double* attenuationDb)
      : settings_(settings), gain_(settings.gain), attenuation_(settings.attenuation) {
    settings.gain = gain;
    if (attenuationDb != nullptr) settings.attenuation = *attenuationDb;
  }
  ~FrontEndOverride() {
    settings_.gain = gain_;
    settings_.attenuation = attenuation_;
  }
  FrontEndOverride(const FrontEndOverride&) = delete;
  FrontEndOverride& operator=(const FrontEndOverride&) = delete;

 private:
  Settings& settings_;
  const int32_t gain_;
  const double attenuation_;
};

// The plans' common middle, with the settings' front end overridden: the
// grid, the corrections' choice, the model's commands (`setupCommands`) and
// the correction arrays of the two passes (`buildCorrections(points per
// step, gain, attenuation step)`, leaving its array in `corrections`).
template <typename SetupCommands, typename BuildCorrections>
wzStatus PlanTgPasses(Settings& s, SweepInfo& info, Corrections& corrections, double temperature,
                      const TgFrontEnd& frontEnd, const double* attenuationDb, SetupCommands setupCommands,
                      BuildCorrections buildCorrections, std::vector<double>& primary,
                      std::vector<double>& secondary) {
  FrontEndOverride override(s, frontEnd.gain, attenuationDb);
  try {
    FillTgSweep(s, info);
    info.startBin = 0;
    corrections.Configure(temperature, s, info);
    setupCommands();
    const int32_t perStep = TgPointsPerStep(info);
    buildCorrections(perStep, frontEnd.gain, frontEnd.primaryAttenuation);
    primary = corrections.GetCorrectionArray();
    buildCorrections(perStep, frontEnd.gain, frontEnd.secondaryAttenuation);
    secondary = corrections.GetCorrectionArray();
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

}  // namespace

wzStatus Device50A::ConfigureTgMode(uint32_t) {
  if (!FirmwareDrivesTg(firmware_, false)) return wzNotSupportedErr;
  StopForTgPlan();
  residuals_ = ResidualInfo{};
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

wzStatus Device50C::ConfigureTgMode(uint32_t) {
  if (!FirmwareDrivesTg(firmware_, IsWZ50D())) return wzNotSupportedErr;
  StopForTgPlan();
  const TgFrontEnd frontEnd = ChooseTgFrontEnd(GetDeviceType(), settings_->tgWideBlend);
  const double attenuationDb = kDbPerAttenuationStep * frontEnd.primaryAttenuation;
  std::vector<double> primary;
  std::vector<double> secondary;
  const wzStatus planned = PlanTgPasses(
      *settings_, sweepInfo_, *corrections_, decoder_.GetDiagnostics().temperature, frontEnd, &attenuationDb,
      [&] { SetupTGCommand(frontEnd.gain, static_cast<int>(attenuationDb)); },
      [this](int perStep, int gain, int attenuation) {
        Corrections().BuildWZTGCorrectionArray(settings_.get(), &sweepInfo_, perStep, gain, attenuation);
      },
      primary, secondary);
  if (planned != wzNoError) return planned;
  return InstallTgEngine(false, primary, secondary);
}

}  // namespace wz
