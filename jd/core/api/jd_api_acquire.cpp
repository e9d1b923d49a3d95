// The exports that trigger the device and read its monitors, each inside the
// frame (jd_api_frame.h): argument checks in the published order, then the
// exchanges.

#include "jd/core/jd_api.h"

#include "jd/core/api/jd_api_frame.h"
#include "jd/core/device/jd_device.h"
#include "jd/core/device/jd_device_diagnostics.h"
#include "jd/core/transport/jd_protocol.h"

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
