/*
 * Turns requested volts into DAC codes and computes the wait after a tuning change. Both code
 * functions draw a line with codes as x and measured volts as y, give no code when it cannot be
 * inverted, and otherwise solve for x and let DacCode round and limit it. Callers must pass finite
 * volts, since clamping does not turn a NaN into a valid code.
 */
#include "jd/core/device/jd_device_voltage.h"

#include "jd/core/calibration/calibration_record.h"
#include "jd/core/calibration/two_point_calibration.h"

#include <algorithm>
#include <cmath>

namespace jd {
namespace {

// Rounds half up (truncating x + 0.5 toward zero, as the calibration did) and
// clamps in floating point, where an out-of-range value is still representable.
int DacCode(double x, int maxCode) {
  // Truncation moves a negative sum up toward zero, which the clamp makes harmless: -40.7 becomes
  // -40, then 0.
  const double code = std::trunc(x + 0.5);
  return static_cast<int>(std::clamp(code, 0.0, static_cast<double>(maxCode)));
}

}  // namespace

std::optional<int> VccCode(const JD20CalData& calibration, double volts) {
  const int range = CalibrationRange(calibration.vccVolts, volts);
  const int low = 2 * range;
  const TwoPointLine line =
      LineThrough(kVccCalibrationCodes[low], calibration.vccVolts[low],
                  kVccCalibrationCodes[low + 1], calibration.vccVolts[low + 1]);
  if (!line.Invertible()) {
    return std::nullopt;
  }
  return DacCode(line.XAt(volts), static_cast<int>(kVccCalibrationCodes[low + 1]) + kVccRangeHeadroom);
}

std::optional<int> VtuneCode(const JD20CalData& calibration, double volts) {
  const TwoPointLine line =
      LineThrough(kVtuneCalibrationCodes[0], calibration.vtuneVolts[0], kVtuneCalibrationCodes[1],
                  calibration.vtuneVolts[1]);
  if (!line.Invertible()) {
    return std::nullopt;
  }
  return DacCode(line.XAt(volts), kVtuneMaxCode);
}

DWORD VtuneSettleMilliseconds(double previousVolts, double volts) {
  const double change = previousVolts >= kVtuneMinVolts ? std::fabs(volts - previousVolts)
                                                        : kVtuneMaxVolts - kVtuneMinVolts;
  // From 5 V to 12.5 V this gives 175 ms.
  return static_cast<DWORD>(std::trunc(10.0 * change + 100.0));
}

}  // namespace jd
