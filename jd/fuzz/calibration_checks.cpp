#include "jd/fuzz/calibration_checks.h"

#include "jd/core/calibration/calibration_plausibility.h"
#include "jd/core/device/jd_device_voltage.h"
#include "platform/assert/always_assert.h"

#include <cmath>
#include <optional>

namespace jd_fuzz {
namespace {

constexpr int kSteps = 64;

// kSteps + 1 voltages from low to high, both ends included.
double Step(double low, double high, int i) { return low + (high - low) * i / kSteps; }

bool CodeWithin(const std::optional<int>& code, int maxCode) {
  return !code || (*code >= 0 && *code <= maxCode);
}

}  // namespace

void CheckCalibrationUse(const JD20CalData& record, const jd::MonitorReadings& readings) {
  for (int i = 0; i <= kSteps; ++i) {
    const double vcc = Step(jd::kVccMinVolts, jd::kVccMaxVolts, i);
    ALWAYS_ASSERT("jd_fuzz", CodeWithin(jd::VccCode(record, vcc), jd::kVccMaxCode));
    const double vtune = Step(jd::kVtuneMinVolts, jd::kVtuneMaxVolts, i);
    ALWAYS_ASSERT("jd_fuzz", CodeWithin(jd::VtuneCode(record, vtune), jd::kVtuneMaxCode));
  }
  // The values may be anything; computing them must be defined.
  const jd::Diagnostics diagnostics = jd::ConvertDiagnostics(readings, &record);
  if (!jd::IsPlausibleCalibration(record)) {
    return;
  }
  // A record the device is calibrated with gives a number for every reading
  // and a code for every voltage.
  ALWAYS_ASSERT("jd_fuzz", std::isfinite(diagnostics.d3) && std::isfinite(diagnostics.d4));
  for (int i = 0; i <= kSteps; ++i) {
    ALWAYS_ASSERT("jd_fuzz", jd::VccCode(record, Step(jd::kVccMinVolts, jd::kVccMaxVolts, i)).has_value());
    ALWAYS_ASSERT("jd_fuzz",
                  jd::VtuneCode(record, Step(jd::kVtuneMinVolts, jd::kVtuneMaxVolts, i)).has_value());
  }
}

}  // namespace jd_fuzz
