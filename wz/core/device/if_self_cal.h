#pragma once

// What the WZ50A's IF self-calibration makes of its measurement: 576 levels
// (dB) across the IF, 39062.5 Hz apart from -11.25 MHz, taken in two halves
// of 288 steps. They become the self-calibration constants once their mean
// over the middle half is removed, and the IF filter's -2 dB edges give the
// offset of the IF centre.

#include <array>
#include <cstddef>

namespace wz {

struct IFSelfCalResult {
  static constexpr int kPoints = 576;
  std::array<double, kPoints> constants{};
  int lowEdge = 0;     // first point below -2 dB searching down from 64; 0 when none
  int highEdge = 576;  // first point below -2 dB searching up from 512; 576 when none
  double centerFraction = 0.0;  // IF centre offset as a fraction of 20 MHz
};

IFSelfCalResult EvaluateIFSelfCal(const std::array<double, IFSelfCalResult::kPoints>& levels);

}  // namespace wz
