#pragma once

// The calibration record file: the record's 76-byte image, nothing else.

#include "jd/core/jd_api.h"

namespace jd {

// jdAdminCalCorrectionLoadFromFile and jdAdminCalCorrectionSaveToFile: see
// the public header.
bool LoadCalibrationFile(const char* path, JD20CalData* record);
bool SaveCalibrationFile(const char* path, const JD20CalData* record);

}  // namespace jd
