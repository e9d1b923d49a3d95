// The amplitude correction of the lowest frequencies, where the unit's input
// coupling rolls off: a fixed curve, the same for every unit.

#include <iterator>

#include "yq/core/calibration/corrections.h"
#include "instrument/calibration/temperature_slots.h"

namespace yq {

namespace {

struct CurvePoint {
  double hz;
  float db;
};

// gLowFreqCurve, in rising frequency; 0 dB from its last point on.
constexpr CurvePoint gLowFreqCurve[] = {{2.0e6, -0.85f}, {2.4e6, -0.75f}, {3.95e6, -0.5f},
                                        {5.35e6, -0.25f}, {7.2e6, -0.1f},  {8.7e6, 0.0f}};
constexpr int kCurvePoints = static_cast<int>(std::size(gLowFreqCurve));

}  // namespace

std::vector<float> Corrections::GetLowFreqAmplitudeCorrections(double start, double binSize,
                                                               int count) const {
  std::vector<float> corrections;
  for (int k = 0; k < count; ++k) {
    const double f = start + k * binSize;
    if (f < gLowFreqCurve[0].hz) {
      corrections.push_back(gLowFreqCurve[0].db);
      continue;
    }
    // Also ends the vector for a frequency that is not a number.
    if (!(f < gLowFreqCurve[kCurvePoints - 1].hz)) break;
    int j = 0;
    while (f >= gLowFreqCurve[j + 1].hz) ++j;
    const CurvePoint& a = gLowFreqCurve[j];
    const CurvePoint& b = gLowFreqCurve[j + 1];
    const auto u = static_cast<float>((f - a.hz) / (b.hz - a.hz));
    // The points themselves come out exactly, as the slots of the tables do.
    corrections.push_back(instrument::caltemp::Mix(a.db, b.db, u));
  }
  return corrections;
}

}  // namespace yq
