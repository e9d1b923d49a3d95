// WZ50A calibration images under any damage (calibration_fuzz.h).

#include "wz/core/calibration/corrections_50a.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/fuzz/calibration_fuzz.h"
#include "wz/fuzz/plan_checks.h"

// Takes one damaged image through parsing, configuration and lookups, then through planning.
// Results are discarded because the lookups only have to complete, whatever they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, wz_fuzz::kPlanSettingsBytes);
  const std::vector<uint8_t> image = wz_fuzz::PatchedImage(sim::wz::Model::kWZ50A, data, size);
  wz::Corrections50A corrections;
  static_cast<void>(corrections.Initialize(image.data(), image.size()));
  static_cast<void>(corrections.GetOscRatio());
  for (const double temperature : wz_fuzz::kTemperatures) {
    // Gain -1 goes with attenuation -1 and gain 2 with 10, so five temperatures give ten
    // configurations of the same corrections object.
    for (const int gain : {-1, 2}) {
      // Hides the outer settings inside the loop; those taken from the input are used only by the
      // plan check at the end.
      wz::Settings50A settings;
      settings.gain = gain;
      settings.attenuation = gain == -1 ? -1.0 : 10.0;
      corrections.Configure(temperature, settings, wz::SweepInfo{});
      for (int32_t band = 0; band < wz::Corrections50A::kBands; ++band) {
        static_cast<void>(corrections.GetGain(band));
        static_cast<void>(corrections.GetAtten(band));
        // Each band is looked up at the whole frequency list, not just at frequencies that suit
        // it.
        for (const double f : wz_fuzz::kFrequencies) {
          static_cast<void>(corrections.GetSingleCorrection(band, f, 1e6, 0.0));
        }
      }
      for (const double f : wz_fuzz::kFrequencies) static_cast<void>(corrections.GetTriggerDelay(f));
    }
  }
  wz_fuzz::CheckPlans(sim::wz::Model::kWZ50A, image, settings);
  return 0;
}
