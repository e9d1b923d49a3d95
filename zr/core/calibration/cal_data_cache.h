#pragma once

// The zr library's files in the data folder: the calibration cache
// "zr%08d.bin" (the unit's whole image, so that an unchanged unit opens
// without reading 4 or 8 MiB of flash) and the GPS calibration record
// "zr%08dgps.bin". Every failure is reported as false only; the callers fall
// back to flash or go without a stored timebase value.

#include "zr/core/settings/settings.h"

namespace zr {

bool CorrectionFileExists(int serial);
// Writes the whole image through a temporary file; true when it took the name.
bool SaveCorrectionFile(int serial, const void* image, bool isZR90);
// True only when the file holds exactly one whole image, which is then in
// `image`; a file of any other size counts as absent and reads nothing.
bool GetCorrectionsFromFile(int serial, void* image, bool isZR90);
bool DeleteCorrectionsFile(int serial);
// The valid flag is not stored.
bool StoreGPSCorrection(int serial, GPSCal cal);
// On success cal = {true, time, DAC}; otherwise cal is left as it was.
bool ReadGPSCorrection(int serial, GPSCal& cal);

}  // namespace zr
