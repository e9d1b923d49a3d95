/*
 * Works out for each point of a tracking-generator sweep which slice of the spectrum to read and
 * which bins of it to search. A point's number gives its LO step and its offset from that step's
 * middle; the offset and the step's patch then choose the slice shift and the search range. The
 * patches must be planned beforehand.
 */
#include "wz/engines/tg_sweep/tg_point_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wz {

namespace {

constexpr double kLoStepHz = 20e6;
// Beyond this offset from the IF centre the tracking signal leaves the
// slice's middle and the slice is moved by a sixteenth of the half spectrum.
constexpr double kSliceShiftOffsetHz = 9.1e6;

}  // namespace

double TgTopPatchCentre(bool wideAccessory) { return wideAccessory ? 12.98e9 : 4.42e9; }
double TgTopPointFrequency(bool wideAccessory) { return wideAccessory ? 12.98e9 : 4.41e9; }

std::vector<TgPointPlan> PlanTgPoints(const SweepInfo& info, bool flagA, bool wideAccessory) {
  const int n = info.fftSize;
  const int q = n / 4;
  const int points = info.sweepLength + info.tgPadCount;
  const int perStep = std::max(1, static_cast<int>(std::floor(kLoStepHz / info.binSize + 0.5)));
  const double firstCentre = info.patches.Size() > 0 ? info.patches[0].center : 0.0;
  const int firstPatchBin = static_cast<int>(n / 8 - firstCentre * q / kLoStepHz);

  std::vector<TgPointPlan> plans(static_cast<size_t>(std::max(points, 0)));
  for (int p = 0; p < points; ++p) {
    // Skipped points count as part of the first LO step, so they shift every point's place in its
    // step.
    const int s = p + info.firstStepSkipCount;
    const size_t patchIndex = static_cast<size_t>(s / perStep);
    const Patch patch = patchIndex < info.patches.Size() ? info.patches[patchIndex] : Patch{};
    // With 8 points a step, s = 21 falls in patch 2 at remainder 5, so d is 1 and e is 2.5 MHz.
    const int d = s % perStep - perStep / 2;
    const double e = d * kLoStepHz / perStep;

    int h = 0;
    if (flagA) {
      if (e > kSliceShiftOffsetHz) h = n / 64;
      if (e < -kSliceShiftOffsetHz) h = -n / 64;
      if (patch.center <= 10e6 && perStep < 8) h = 0;
    } else if (patch.band != 0) {
      h = d > 0 ? n / 64 : -n / 64;
    } else {
      h = e + patch.center > 14.9e6 ? 0 : -n / 8;
    }

    int b = 0;
    if (flagA) {
      if (patch.center <= 10e6) b = firstPatchBin + 10;
    } else if (patch.band == 0 && h != 0) {
      // Turns the point's own frequency into a bin, with q bins to 20 MHz: 5 MHz at q = 4096 is
      // bin 1024.
      b = static_cast<int>(std::floor((info.startFrequency + p * kLoStepHz / perStep) * q / kLoStepHz + 0.5));
    }
    int first = std::max(std::abs(b), 6);
    // Without flagA a positive b also ends the search, so from 6 up the range is that single bin:
    // b = 100 gives 100 to 100.
    int last = (!flagA && b > 0) ? b : q - 1;
    // The search must stay inside the slice whatever the plan's numbers.
    first = std::clamp(first, 0, q - 1);
    last = std::clamp(last, 0, q - 1);

    TgPointPlan& plan = plans[static_cast<size_t>(p)];
    plan.binOffset = h;
    plan.firstBin = first;
    plan.lastBin = last;
    plan.inverted = patch.inversion != 0;
    plan.outOfRange = patch.center > TgTopPatchCentre(wideAccessory);
  }
  return plans;
}

}  // namespace wz
