#pragma once

// Supply (Vcc) and tuning (Vtune) voltages turned into DAC codes through the
// device's calibration record, and the tuning settle time.

#include "jd/core/jd_api.h"
#include "jd/core/model/dac_codes.h"
#include "platform/win32/win32.h"

#include <optional>

namespace jd {

// The Vcc DAC code for volts (kVccMinVolts .. kVccMaxVolts): the range is
// chosen from the record's calibration voltages, the code rounded to nearest
// and kept within 0 .. upper calibration code of the range + 255 (1023, 2047
// or 3071). A voltage below what the calibration reaches gives code 0, the
// lowest output, never a code wrapped round to the top. Empty when the range's
// two calibration voltages give no usable slope.
std::optional<int> VccCode(const JD20CalData& calibration, double volts);

// The Vtune DAC code for volts (kVtuneMinVolts .. kVtuneMaxVolts), rounded to
// nearest and kept within 0 .. 65535. Empty as for VccCode.
std::optional<int> VtuneCode(const JD20CalData& calibration, double volts);

// How long the oscillator needs after the tuning voltage moved from
// previousVolts to volts: 100 ms plus 10 ms per volt of change. A previous
// voltage below kVtuneMinVolts means unknown, and the wait covers the whole
// -1 .. 28 V span: 390 ms.
DWORD VtuneSettleMilliseconds(double previousVolts, double volts);

}  // namespace jd
