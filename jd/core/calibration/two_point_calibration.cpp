/*
 * Chooses a calibration range and builds lines through two points; XAt() divides by the slope, so
 * a line must be Invertible() first.
 */
#include "jd/core/calibration/two_point_calibration.h"

#include <cmath>

namespace jd {
namespace {

float Midpoint(float a, float b) {
  const float sum = a + b;
  return sum * 0.5f;
}

}  // namespace

int CalibrationRange(const float (&points)[6], double value) {
  if (value < Midpoint(points[1], points[2])) {
    return 0;
  }
  return value < Midpoint(points[3], points[4]) ? 1 : 2;
}

bool TwoPointLine::Invertible() const { return std::isfinite(slope) && slope != 0.0f; }

double TwoPointLine::XAt(double y) const {
  const double intercept = static_cast<double>(yLow) - static_cast<double>(xLow) * slope;
  return (y - intercept) / slope;
}

TwoPointLine LineThrough(float xLow, float yLow, float xHigh, float yHigh) {
  // Equal xLow and xHigh divide by zero, giving an infinite or NaN slope that Invertible()
  // rejects.
  return {xLow, yLow, (yHigh - yLow) / (xHigh - xLow)};
}

}  // namespace jd
