#pragma once

// The arithmetic shared by the voltage settings and the diagnostics: choosing
// one of the three Vcc calibration ranges, and straight lines through two
// calibration points. Single- and double-precision steps are kept as the
// device's calibration was made with them, so that codes computed here match
// the codes the calibration measured, to the last rounding.

namespace jd {

// The range (0, 1 or 2) of value among three ranges of two calibration points
// each, given as six points in rising order. The boundary between two ranges
// is the midpoint of their neighbouring points (sum and half in single
// precision); a value on a boundary belongs to the upper range.
int CalibrationRange(const float (&points)[6], double value);

// The line through (xLow, yLow) and (xHigh, yHigh), its slope rounded to
// single precision.
struct TwoPointLine {
  float xLow;
  float yLow;
  float slope;  // (yHigh - yLow) / (xHigh - xLow), single precision

  // True when the slope is a finite number other than zero, so that x can be
  // found from y.
  bool Invertible() const;
  // The x at which the line reaches y, in double precision. Meaningful only
  // when Invertible(): otherwise infinite or NaN.
  double XAt(double y) const;
};

TwoPointLine LineThrough(float xLow, float yLow, float xHigh, float yHigh);

}  // namespace jd
