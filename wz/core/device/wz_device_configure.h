#pragma once

// What the WZ50A's and WZ50C/50D's mode set-ups share
// (wz_device_50a_configure.cpp, wz_device_50c_configure.cpp): the scale of a
// real-time correction array, and the middle of the tracking-generator plans.

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "wz/core/calibration/corrections.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/wz_api.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"
#include "wz/engines/tg_sweep/tg_sweep_plan.h"

namespace wz {

// Log scale keeps the corrections in dB; linear scale multiplies by them.
inline void ToScale(const Settings& s, std::vector<double>& corrections) {
  if (s.logScale) return;
  for (double& c : corrections) c = std::pow(10.0, c / 20.0);
}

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
    PlanTgSweep(s, info);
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

}  // namespace wz
