// Status texts and version exports.

#include "instrument/units/open_refusal.h"
#include "zr/core/zr_api.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

extern "C" {

// Maps a status to its text: errors first, then zrNoError, then the warnings. The literals have
// static storage, so the caller must not free or change them. There is no default label, which
// lets a compiler that checks enum switches point out a status added without a text.
const char* zrGetErrorString(ZrStatus status) {
  switch (status) {
    case zrCalErr: return "Cal error";
    case zrMeasErr: return "Meas error";
    case zrFlashVerifyErr: return "Flash verify failed";
    case zrInvalidCalFileVersionErr: return "Invalid calibration file version";
    case zrInvalidCenterFreqErr: return "Invalid center frequency specified";
    case zrInvalidDecimationErr: return "Invalid IQ decimation specified";
    case zrJESDErr: return "JESD error";
    case zrNetworkErr: return "Network error";
    case zrFX3LoadErr: return "Failed to load core FX3 program";
    case zrMaxDevicesConnectedErr: return "Max devices connected";
    case zrFPGABootErr: return "Failed to boot FPGA";
    case zrBootErr: return "Device unable to boot";
    // Returned to a thread whose fetch was ended from another thread, so it marks a deliberate
    // stop, not a fault of the unit.
    case zrAbortedErr: return "Aborted: the measurement was stopped while the call waited for it";
    case zrGPSNotLockedErr: return "GPS not locked";
    case zrInvalidAPIVersionErr: return "Invalid API version";
    case zrAllocationErr: return "Allocation error, failed to allocate memory";
    case zrSyncErr: return "Data synchronization error";
    case zrInvalidSweepPositionErr: return "Invalid sweep queue position specified";
    case zrInvalidConfigurationErr: return "Invalid configuration error";
    case zrConnectionLostErr: return "Device connection lost";
    case zrInvalidParameterErr: return "Invalid parameter specified";
    case zrNullPtrErr: return "Required pointer parameter was null";
    case zrInvalidDeviceErr: return "Invalid device specified";
    // Not a plain literal: the fallback text is handed to the open-refusal helper, which supplies
    // the string for a failed open.
    case zrDeviceNotFoundErr: return instrument::openrefusal::OpenFailureText("Device not found");
    case zrNoError: return "No error";
    case zrSettingClamped: return "Setting clamped";
    case zrAdcOverflow: return "ADC overflow, Input out of range";
    case zrUncalData: return "Uncal data, potential USB data loss";
    case zrTempDrift: return "Temperature drift warning, device uncal";
    case zrSpanLimited: return "Span limited by preselector";
    case zrHighTemperature: return "High temperature detected, set low power state";
    case zrCPULimited: return "Exceeded CPU resources";
    case zrAPIOutOfDate: return "API is out of date";
    case zrInvalidCalData: return "Invalid cal data, potentially corrupted";
    // Also supplied by the helper; this status belongs to the device listing.
    case zrUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
  }
  // Reached for a number with no case above, as C callers can pass any integer. Unlike the
  // literals above, this text ends in a newline, which matters when it is printed or compared.
  return "Unknown Error\n";
}

// A constant that needs no device and no prior call.
const char* zrGetAPIVersion(void) { return "2.3.7"; }

const char* zrGetProductID(void) { return ""; }

}  // extern "C"
