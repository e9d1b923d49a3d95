/*
 * Builds the intact calibration image once per model, keeps it for later calls, and patches a copy
 * of it for each input.
 */
#include "platform/fuzz/byte_patches.h"
#include "wz/fuzz/calibration_fuzz.h"

#include <map>

#include "sim/wz/cal_image_builder.h"

namespace wz_fuzz {

std::vector<uint8_t> PatchedImage(sim::wz::Model model, const uint8_t* data, std::size_t size) {
  static std::map<sim::wz::Model, std::vector<uint8_t>> bases;
  auto base = bases.find(model);
  if (base == bases.end()) {
    sim::wz::CalImageOptions options;
    options.model = model;
    options.timebaseCorrections = {1.0000002};
    base = bases.emplace(model, sim::wz::BuildCalibrationImage(options)).first;
  }
  // The copy keeps the stored base intact; patching it directly would carry one input's damage
  // into the next.
  std::vector<uint8_t> image = base->second;
  platform_fuzz::ApplyPatches({image}, data, size);
  return image;
}

}  // namespace wz_fuzz
