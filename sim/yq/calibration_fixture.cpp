/*
 * Chains the builder's calls into one signed image, built anew on each call.
 */
#include "sim/yq/calibration_fixture.h"

#include "sim/yq/cal_image_builder.h"

namespace sim::yq {

std::vector<std::uint8_t> FixtureCalibrationImage() {
  CalImageBuilder builder;
  builder.Flat().Date(kFixtureCalibrationDate).Sign();
  return builder.Bytes();
}

}  // namespace sim::yq
