// The library's version and its status texts.

#include "instrument/units/open_refusal.h"
#include "qra/core/qra_api.h"

extern "C" {

const char* qraGetAPIVersion(void) { return "1.2.3"; }

const char* qraGetErrorString(QraStatus status) {
  switch (status) {
    case qraUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
    case qraSettingAdjusted: return "One or more of the provided settings were adjusted.";
    case qraNoPendingOperations: return "There are no pending operations.";
    case qraNoError: return "Function returned successfully. No error.";
    case qraOpenErr: return instrument::openrefusal::OpenFailureText("Unable to open device.");
    case qraInvalidDeviceErr: return "User specified invalid device index.";
    case qraNullPtrErr: return "One or more required pointer parameters were null.";
    case qraInvalidParameterErr: return "Required parameter found to have invalid value.";
    case qraUSBTransferErr: return "There was a problem during USB data transfer.";
    case qraWaveformInactiveErr: return "The waveform is already inactive.";
    case qraWaveformActiveErr: return "The auto pattern output is already active.";
    case qraInvalidOperationErr: return "Internal invalid operation error.";
    case qraAbortedErr:
      return "The output wait was aborted: qraAbort, qraCloseDevice or qraPreset ended it from another thread.";
    case qraMemoryErr: return "Internal memory error. ";
    case qraFileIOErr: return "Internal file I/O error.";
    default: return "Unknown status";
  }
}

}  // extern "C"
