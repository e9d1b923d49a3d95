#pragma once

// The calibration record read from and written to a device, one exchange per
// field (calibration/calibration_record holds the fields' layout).

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <cstdint>

namespace jd {

// Reads field 0, the calibration marker.
JdStatus ReadCalibrationMarker(HANDLE port, std::int32_t* marker);

// Presets record, then reads fields 0 to 18 in order, stopping at the first
// failure; the fields read so far stay, the rest keep their presets.
JdStatus ReadCalibrationRecord(HANDLE port, JD20CalData* record);

// Writes fields 0 to 18 in order, stopping at the first failure.
JdStatus WriteCalibrationRecord(HANDLE port, const JD20CalData& record);

}  // namespace jd
