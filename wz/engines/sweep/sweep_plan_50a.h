#pragma once

// The WZ50A's sweep plan: its own spurs, which the sweep patches from
// look-aside steps and the streaming plans keep out of their IF.

#include <array>
#include <cstdint>

namespace wz {

// The unit's own spurs: a step whose IF would hold one is patched from a
// look-aside step tuned so that the spur falls outside the part used.
struct ResidualStep {
  int32_t hardwareBand;
  double stepCentre;
  double spur;
  double width;
  double lo;
  double secondLO;
};

extern const std::array<ResidualStep, 6> kResiduals50A;

// Whether a WZ50A tuned to `centre` has one of its own spurs within `within`
// Hz of it (the streaming plans then move the IF away from it).
bool NearResidualSpur50A(double centre, double within);

}  // namespace wz
