/*
 * Builds a unit's default flash image by layering its identity over flat corrections.
 */
#include "sim/zr/calibration_fixture.h"

#include "sim/common/command_words.h"
#include "sim/zr/cal_image_builder.h"

namespace sim::zr {

std::vector<std::uint8_t> FixtureCalibrationImage(Model model, int serial) {
  sim::zr::CalImageBuilder image(IsZR90(model) ? sim::zr::CalFamily::ZR90 : sim::zr::CalFamily::ZR80);
  image.Flat().Date(kFixtureCalibrationDate).Version(kFixtureCalibrationVersion);
  StoreWord(image.Data(), static_cast<std::uint32_t>(serial));
  // Signing comes last because the sum covers the date, version and serial words.
  if (IsZR90(model)) image.Sign();
  return image.Bytes();
}

}  // namespace sim::zr
