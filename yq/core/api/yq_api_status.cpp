// Status texts and the library version.

#include "instrument/units/open_refusal.h"
#include "yq/core/yq_api.h"

extern "C" {

// The literals returned here have static storage, so callers must not free or modify them.
const char* yqGetErrorString(YqStatus status) {
  switch (status) {
    case yqFlashErr: return "Flash transfer error";
    case yqFileIOErr: return "File I/O error";
    // ExportPolicy names this status kAborted: it is what a fetch returns when another thread ends
    // it.
    case yqAbortedErr: return "Aborted: the measurement was stopped while the call waited for it";
    case yqAllocationErr: return "Memory allocation error";
    case yqMaxDevicesConnectedErr: return "Max devices connected";
    case yqInvalidConfigurationErr: return "Invalid configuration";
    case yqSweepAlreadyActiveErr: return "Sweep already active";
    case yqBootErr: return "Boot error";
    case yqFramingErr: return "USB framing error";
    case yqConnectionLostErr: return "Connection lost";
    case yqInvalidDeviceErr: return "Invalid device specified";
    case yqNullPtrErr: return "Null pointer specified";
    case yqInvalidParameterErr: return "Invalid parameter specified";
    // The text comes from instrument::openrefusal, which is handed the plain wording as an
    // argument; yqUnitsWithoutAccess takes its text from there too.
    case yqDeviceNotFoundErr: return instrument::openrefusal::OpenFailureText("Device not found");
    case yqNoError: return "No error";
    case yqSettingClamped: return "Setting clamped";
    case yqTempDrift: return "Temp drift warning";
    case yqADCOverflow: return "ADC overflow";
    case yqUncalData: return "Uncal data, potential USB data loss";
    case yqCPULimited: return "Exceeded CPU resources";
    case yqInvalidCalData: return "Invalid calibration data";
    case yqUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
    // A status added to YqStatus without a case here ends up with this text, and because of the
    // default a compiler's usual warning about unhandled enumerators may stay silent.
    default: return "Unknown error";  // yqGPSErr has no text of its own
  }
}

// A literal with static storage, valid for the life of the library.
const char* yqGetAPIVersion(void) { return "1.0.5"; }

}  // extern "C"
