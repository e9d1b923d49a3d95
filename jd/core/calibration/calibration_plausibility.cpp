#include "jd/core/calibration/calibration_plausibility.h"

#include "instrument/calibration/plausible_values.h"
#include "jd/core/calibration/calibration_record.h"
#include "jd/core/calibration/two_point_calibration.h"

#include <cmath>
#include <span>

namespace jd {
namespace {

// Far outside the 0.5 .. 15.25 V supply and -1 .. 28 V tuning ranges, far
// inside what makes the lines overflow.
constexpr double kMaxVolts = 1000.0;
// A monitor channel reads an unsigned 16-bit value.
constexpr double kMaxRawReading = 65535.0;

bool AllWithin(std::span<const float> values, double low, double high) {
  return instrument::AllWithin(values, low, high);
}

bool Invertible(float xLow, float yLow, float xHigh, float yHigh) {
  return LineThrough(xLow, yLow, xHigh, yHigh).Invertible();
}

}  // namespace

bool IsPlausibleCalibration(const JD20CalData& c) {
  if (!AllWithin(c.vccVolts, -kMaxVolts, kMaxVolts) || !AllWithin(c.vtuneVolts, -kMaxVolts, kMaxVolts) ||
      !AllWithin(c.vccMonitorRaw, 0.0, kMaxRawReading) || !AllWithin(c.ch2Raw, 0.0, kMaxRawReading) ||
      !std::isfinite(c.ch2Value[0]) || !std::isfinite(c.ch2Value[1])) {
    return false;
  }
  for (int low = 0; low < 6; low += 2) {
    // The Vcc DAC line of the range, and the channel 4 line of its monitor.
    if (!Invertible(kVccCalibrationCodes[low], c.vccVolts[low], kVccCalibrationCodes[low + 1],
                    c.vccVolts[low + 1]) ||
        !Invertible(c.vccVolts[low], c.vccMonitorRaw[low], c.vccVolts[low + 1], c.vccMonitorRaw[low + 1])) {
      return false;
    }
  }
  return Invertible(kVtuneCalibrationCodes[0], c.vtuneVolts[0], kVtuneCalibrationCodes[1],
                    c.vtuneVolts[1]) &&
         Invertible(c.ch2Value[0], c.ch2Raw[0], c.ch2Value[1], c.ch2Raw[1]);
}

}  // namespace jd
