#pragma once

// The four monitor channels: reading them from the device, and converting
// the raw readings into the values jdGetDiagnostics reports.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <array>
#include <cstdint>

namespace jd {

// Raw unsigned 16-bit readings, indexed by channel number - 1.
using MonitorReadings = std::array<std::uint16_t, 4>;

// Selects and reads channels 1 to 4 in turn, waiting 50 ms after each
// selection for the device's converter to settle. *readings is written only
// when all four succeed.
JdStatus ReadMonitorChannels(HANDLE port, MonitorReadings* readings);

struct Diagnostics {
  double d1;  // channel 1 x 0.00553
  double d2;  // channel 3 x 0.0313
  double d3;  // supply voltage in volts, channel 4 through the Vcc monitor calibration
  double d4;  // channel 2 through its two-point calibration
};

// d1 and d2 need no calibration. calibration is null for a device without a
// usable calibration: its d3 and d4 are then quiet NaN, never a number that
// could pass for a reading.
Diagnostics ConvertDiagnostics(const MonitorReadings& readings, const JD20CalData* calibration);

}  // namespace jd
