#include "wz/engines/narrow_sweep/narrow_sweep_plan.h"

#include <cmath>

#include "wz/core/model/tuning.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan_50a.h"

namespace wz {
namespace {

// Narrow RBWs on narrow spans decimate on the host, by 256 or 16, around
// one LO position on the fixed-LO grid.
constexpr double kNarrowBinSize256 = 25.0;
constexpr double kNarrowSpan256 = 25.1e3;
constexpr double kNarrowBinSize16 = 400.0;
constexpr double kNarrowSpan16 = 499e3;
constexpr double kKHz = 1e3;
constexpr int kNarrowOriginKHz = 20000;        // the IF centre
constexpr int kNarrowSecondOriginKHz = 19600;  // the second look, one step up

}  // namespace

int NarrowFactor50A(double binSize, double span) {
  if (binSize < kNarrowBinSize256 && span < kNarrowSpan256) return 256;
  if (binSize < kNarrowBinSize16 && span < kNarrowSpan16) return 16;
  return 1;
}

NarrowTuning50A PlanNarrowTuning50A(double start, double stop, int narrowFactor) {
  const double narrowCentre = std::trunc(((start + stop) / 2) / kKHz) * kKHz;
  const int grid = RoundToInt(narrowCentre / kLOGrid50A);
  NarrowTuning50A tuning;
  tuning.firstCenter = grid * kLOGrid50A;
  tuning.base = -kSweepIFHalfSpan50A / narrowFactor + RoundToInt(narrowCentre / kKHz) * kKHz;
  // The host down-converts each look at the IF of the narrow centre.
  const int offsetKHz = RoundToInt(narrowCentre / kKHz) - static_cast<int>(kLOGrid50A / kKHz) * grid;
  tuning.binOrigins[0] = offsetKHz + kNarrowOriginKHz;
  tuning.binOrigins[1] = offsetKHz + kNarrowSecondOriginKHz;
  return tuning;
}

}  // namespace wz
