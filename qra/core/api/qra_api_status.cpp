// The library's version, its status texts and the queries of an open unit.

#include "dsp/types.h"
#include "instrument/units/open_refusal.h"
#include "qra/core/api/qra_api_frame.h"
#include "qra/core/qra_api.h"

using qra::Device;
using qra::WithDevice;

extern "C" {

// The text is a string literal with static storage, so the pointer stays valid for the life of the
// library and must not be freed.
const char* qraGetAPIVersion(void) { return "1.2.3"; }

// Takes no handle, so a status can be turned into text even when no unit is open. Two open-related
// codes get their text from the openrefusal helpers; the others return fixed literals.
const char* qraGetErrorString(QraStatus status) {
  switch (status) {
    case qraUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
    case qraSettingAdjusted: return "One or more of the provided settings were adjusted.";
    case qraNoPendingOperations: return "There are no pending operations.";
    case qraNoError: return "Function returned successfully. No error.";
    // The generic sentence is passed in as an argument, and the helper decides the text that is
    // returned.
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
    // Catches every value without a case above, so a code added to QraStatus reads as unknown
    // until it gets its own line here.
    default: return "Unknown status";
  }
}

// The pointer is tested inside the callback, which needs a Device, so the handle is resolved
// before a null pointer can be reported.
QraStatus qraReadTemperature(int handle, float* celsius) {
  return WithDevice(handle, [&](Device& device) {
    return celsius == nullptr ? qraNullPtrErr : device.GetTemp(*celsius);
  });
}

// A query that writes one stored value and returns `status(device)`.
#define QRA_QUERY(name, type, expr, status)                                  \
  QraStatus name(int handle, type* out) {                                    \
    return WithDevice(handle, [&](Device& device) -> int {                   \
      (void)device;                                                          \
      if (out == nullptr) return qraNullPtrErr;                              \
      *out = (expr);                                                         \
      return (status);                                                       \
    });                                                                      \
  }

// In each expansion the value is stored before the status expression runs. Queries that end in
// USBStatus() therefore report the link's state after their read, and *out has been written even
// when that status is an error. A null pointer returns before the device is asked for anything.
QRA_QUERY(qraGetFrequency, double, device.GetFrequency(), qraNoError)
QRA_QUERY(qraGetLevel, double, device.GetLevel(), qraNoError)
QRA_QUERY(qraGetSampleRate, double, device.GetSampleRate(), qraNoError)
QRA_QUERY(qraGetSerialNumber, int, device.GetSerialNumber(), qraNoError)
QRA_QUERY(qraGetDeviceType, QraDeviceType, device.GetDeviceType(), qraNoError)
QRA_QUERY(qraGetFirmwareVersion, int, device.GetFirmwareVersion(), qraNoError)
QRA_QUERY(qraGetCalDate, unsigned int, device.GetCalDate(), qraNoError)
QRA_QUERY(qraGetRFOutputState, QraBool, device.GetRFOutputState() ? qraTrue : qraFalse,
          device.USBStatus())
QRA_QUERY(qraGetTimebase, QraTimebaseState, device.GetTimebase(), qraNoError)
QRA_QUERY(qraGetTimebaseOffset, double, device.GetTimebaseOffset(), device.USBStatus())
QRA_QUERY(qraGetIQScale, double, device.GetIQScale(), qraNoError)
QRA_QUERY(qraGetDigitalTuning, QraBool, qraFalse, qraNoError)
QRA_QUERY(qraGetTriggerLength, double, device.GetTriggerLength(), qraNoError)
QRA_QUERY(qraIsWaveformActive, QraBool,
          device.RepeatActive() ? qraTrue : qraFalse, qraNoError)

#undef QRA_QUERY

QraStatus qraGetIQOffset(int handle, short* i, short* q) {
  return WithDevice(handle, [&](Device& device) -> int {
    // Both pointers are tested before either is written, so a call with one null pointer leaves
    // the other output untouched.
    if (i == nullptr || q == nullptr) return qraNullPtrErr;
    const Cplx16s offset = device.GetUserIQOffset();
    *i = offset.re;
    *q = offset.im;
    return qraNoError;
  });
}

// The stored status is itself the result, so there is no output pointer to test.
QraStatus qraGetUSBStatus(int handle) {
  return WithDevice(handle, [&](Device& device) { return device.USBStatus(); });
}

}  // extern "C"
