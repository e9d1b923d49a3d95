#include "kq/core/calibration/if_flatness.h"

#include <algorithm>
#include <cmath>

#include "instrument/calibration/kq_decimator_droop.h"

namespace kq {

double DecimatorFlatness(double offsetHz) {
  const double x = std::fabs(offsetHz) / 1000.0;
  // Past the table the last pair carries on: index 124 with x beyond 125.
  const int i = static_cast<int>(std::min(std::floor(x), 124.0));
  const double d = instrument::kDecimatorDroopDb[i] * ((i + 1) - x) + instrument::kDecimatorDroopDb[i + 1] * (x - i);
  return -d;
}

}  // namespace kq
