#pragma once

// Whether a calibration record holds values a JD20 can have. A damaged field
// (flash worn through, a record written from a bad file) gives NaN, an
// infinity, a huge value or two equal calibration points: the lines through
// them then turn every voltage and monitor reading into NaN or infinity,
// while every status says success. A record that fails counts as absent: the
// device is not calibrated.

#include "jd/core/jd_api.h"

namespace jd {

// True when every field is a finite value within its bounds (volts within
// +-1000 V, raw readings within the 16-bit range the monitor channels read)
// and every line the settings and the diagnostics draw through the record's
// points has a finite slope other than zero.
bool IsPlausibleCalibration(const JD20CalData& calibration);

}  // namespace jd
