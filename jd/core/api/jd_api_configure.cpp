// The exports that set the device's output, supply and tuning voltages, each
// inside the frame (jd_api_frame.h): argument checks in the published order,
// then the exchange.

#include "jd/core/jd_api.h"

#include "jd/core/api/jd_api_frame.h"
#include "jd/core/device/jd_device.h"
#include "jd/core/device/jd_device_voltage.h"
#include "jd/core/transport/jd_protocol.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Non-finite values fail too: a NaN passes any pair of < and > comparisons.
bool Within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

JdStatus jdEnableOutput(int device, bool enable) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::SetOutput(unit.port, enable);
  });
}

JdStatus jdSetVcc(int device, double volts) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (!unit.calibrated) {
      return jdNotCalibratedErr;
    }
    if (!Within(volts, jd::kVccMinVolts, jd::kVccMaxVolts)) {
      return jdParameterRangeErr;
    }
    const std::optional<int> code = jd::VccCode(unit.calibration, volts);
    if (!code) {
      return jdNotCalibratedErr;
    }
    return jd::SetVccCode(unit.port, *code);
  });
}

JdStatus jdSetVtune(int device, double volts) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (!unit.calibrated) {
      return jdNotCalibratedErr;
    }
    if (!Within(volts, jd::kVtuneMinVolts, jd::kVtuneMaxVolts)) {
      return jdParameterRangeErr;
    }
    const std::optional<int> code = jd::VtuneCode(unit.calibration, volts);
    if (!code) {
      return jdNotCalibratedErr;
    }
    const JdStatus status = jd::SetVtuneCode(unit.port, *code);
    // A failed exchange may still have reached the DAC, so the oscillator is
    // given its settle time and the request counts as the last voltage.
    const double previous = std::exchange(unit.lastVtune, volts);
    Sleep(jd::VtuneSettleMilliseconds(previous, volts));
    return status;
  });
}
