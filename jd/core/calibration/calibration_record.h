#pragma once

// The calibration record as the device stores it: 19 numbered fields, each
// a 4-byte word (transport/calibration_transfer reads and writes them, one
// exchange per field).

#include "jd/core/jd_api.h"
#include "jd/core/model/dac_codes.h"

#include <cstdint>

namespace jd {

inline constexpr int kCalibrationFields = 19;

// The 4 raw bytes of field n (0 .. 18) as a little-endian word: the int32
// marker for field 0, a float32 after.
std::uint32_t CalibrationFieldBits(const JD20CalData& record, int field);
void SetCalibrationFieldBits(JD20CalData& record, int field, std::uint32_t bits);

// What a field holds before the device has been read: marker -1 (not
// calibrated), odd-numbered fields 1.0 and even-numbered 0.0.
void PresetCalibrationRecord(JD20CalData& record);

}  // namespace jd
