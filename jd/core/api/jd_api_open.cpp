// The exported C functions, each inside the frame (jd_api_frame.h): argument
// checks in the published order, then one call into the device code.

#include "jd/core/jd_api.h"

#include "jd/core/api/jd_api_frame.h"
#include "jd/core/device/jd_device.h"
#include "jd/core/device/diagnostics.h"
#include "jd/core/transport/jd_protocol.h"
#include "jd/core/device/voltage_codes.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Non-finite values fail too: a NaN passes any pair of < and > comparisons.
bool Within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

JdStatus jdOpenDevice(int comPort, int* device) {
  return jd::CatchAtBoundary<jdPortOpenErr>([&] { return jd::OpenDevice(comPort, device); });
}

JdStatus jdCloseDevice(int device) {
  return jd::CatchAtBoundary<jdCommErr>([&] { return jd::CloseDevice(device); });
}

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

JdStatus jdTrigger(int device) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::Trigger(unit.port);
  });
}

JdStatus jdGetDiagnostics(int device, double* d1, double* d2, double* d3, double* d4) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (d1 == nullptr || d2 == nullptr || d3 == nullptr || d4 == nullptr) {
      return jdNullPtrErr;
    }
    jd::MonitorReadings readings{};
    if (const JdStatus status = jd::ReadMonitorChannels(unit.port, &readings); status != jdNoError) {
      return status;
    }
    const jd::Diagnostics values =
        jd::ConvertDiagnostics(readings, unit.calibrated ? &unit.calibration : nullptr);
    *d1 = values.d1;
    *d2 = values.d2;
    *d3 = values.d3;
    *d4 = values.d4;
    return jdNoError;
  });
}

JdStatus jdGetSerialAndFirmware(int device, int* serial, int* firmware) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (serial == nullptr || firmware == nullptr) {
      return jdNullPtrErr;
    }
    std::uint32_t serialNumber = 0;
    std::uint32_t firmwareVersion = 0;
    const JdStatus status = jd::ReadIdentity(unit.port, &serialNumber, &firmwareVersion);
    if (status == jdNoError) {
      *serial = static_cast<int>(serialNumber);
      *firmware = static_cast<int>(firmwareVersion);
    }
    return status;
  });
}

const char* jdGetAPIVersion(void) { return "1.0.0"; }
