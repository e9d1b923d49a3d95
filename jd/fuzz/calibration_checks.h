#pragma once

// What must hold for any calibration record, whatever a device or a file
// put in it: the voltage settings give a code inside the DAC's range or none
// at all, and the diagnostics convert without undefined arithmetic. A record
// that passes the plausibility check (one a device is then calibrated with)
// gives a code for every voltage and a finite value for every reading.

#include "jd/core/device/jd_device_diagnostics.h"
#include "jd/core/jd_api.h"

namespace jd_fuzz {

// Aborts, naming the broken rule, when one does not hold.
void CheckCalibrationUse(const JD20CalData& record, const jd::MonitorReadings& readings);

}  // namespace jd_fuzz
