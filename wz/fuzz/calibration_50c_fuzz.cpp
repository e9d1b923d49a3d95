// WZ50C and WZ50D calibration images under any damage (calibration_fuzz.h).
// Byte 0 picks the model (modulo 3: WZ50C revision 1, revision 2, WZ50D);
// the patches follow.

#include "sim/wz/cal_image_builder.h"
#include "wz/core/calibration/cal_image.h"
#include "wz/core/calibration/corrections_50c.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/fuzz/calibration_fuzz.h"
#include "wz/fuzz/plan_checks.h"

namespace {

// Ties the simulated model whose image is built to the device type and revision given to the
// corrections, so that both describe the same unit.
struct ModelChoice {
  sim::wz::Model model;
  int32_t deviceType;
  int32_t revision;
};

constexpr ModelChoice kModels[] = {
    {sim::wz::Model::kWZ50C1, 2, 1},
    {sim::wz::Model::kWZ50C2, 2, 2},
    {sim::wz::Model::kWZ50D, 3, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, wz_fuzz::kPlanSettingsBytes);
  // Without a model byte there is nothing to select by, and size - 1 below would wrap around to a
  // huge length.
  if (size == 0) return 0;
  // The modulo makes each byte value a valid choice: 5 gives index 2, the WZ50D.
  const ModelChoice& choice = kModels[data[0] % std::size(kModels)];
  // The patches start after the model byte, so their offsets and lengths are read from the second
  // byte on.
  const std::vector<uint8_t> image = wz_fuzz::PatchedImage(choice.model, data + 1, size - 1);
  wz::Corrections50C corrections(choice.deviceType, choice.revision);
  static_cast<void>(corrections.Initialize(image.data(), image.size()));
  if (choice.deviceType == 3) {
    // What the device reads of the image besides the tables.
    if (wz::CalDataExists50D(image.data())) static_cast<void>(wz::ChecksumMatches50D(image.data()));
    // The bias words are read only when the image reports having them, the same gate as for the
    // checksum above.
    if (wz::CoreBandBiasExists50D(image.data())) {
      uint16_t bias[wz::kCoreBandBiasWords];
      wz::CoreBandBias50D(image.data(), bias);
    }
  }
  // The header is read for all three models, even when Initialize did not accept the image.
  static_cast<void>(wz::HeaderSerial(image.data()));
  static_cast<void>(wz::HeaderFirmware(image.data()));
  for (const double temperature : wz_fuzz::kTemperatures) {
    for (const int gain : {-1, 2}) {
      wz::Settings50C settings;
      settings.gain = gain;
      settings.attenuation = gain == -1 ? -1.0 : 10.0;
      corrections.Configure(temperature, settings, wz::SweepInfo{});
      // Called for the WZ50C choices too, not only for the model in its name.
      static_cast<void>(corrections.GetWZ50DTempTuningValue());
      for (const double f : wz_fuzz::kFrequencies) {
        for (int32_t band = 0; band < 14; ++band) static_cast<void>(corrections.GetSingleCorrection(band, f, 1e6));
        static_cast<void>(corrections.GetTriggerDelay(f));
        static_cast<void>(corrections.GetRoughGain(f));
      }
    }
  }
  // Plans from the patched image and the input's own settings, not from the corrections object
  // configured above.
  wz_fuzz::CheckPlans(choice.model, image, settings);
  return 0;
}
