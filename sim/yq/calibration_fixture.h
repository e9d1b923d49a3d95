#pragma once

// The calibration image a simulated YQ70 carries in flash unless a test gives
// it another: the builder's flat calibration (sim/yq/cal_image_builder.h),
// dated kFixtureCalibrationDate and signed, so that it passes its check.

#include <cstdint>
#include <vector>

namespace sim::yq {

// 2024-01-01 00:00:00 UTC.
inline constexpr std::uint64_t kFixtureCalibrationDate = 1704067200;

std::vector<std::uint8_t> FixtureCalibrationImage();

}  // namespace sim::yq
