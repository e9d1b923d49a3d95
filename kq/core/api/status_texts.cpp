/*
 * Maps a status code to its text with one switch. The texts are string literals, except that the
 * one for a device not found is chosen at the moment of the call. A value without a case yields
 * null, which kqGetErrorString turns into kInvalidStatusText.
 */
#include "kq/core/api/status_texts.h"

#include "instrument/units/open_refusal.h"

namespace kq {

const char* StatusText(kqStatus status) {
  // There is no default label, so an unlisted value drops out of the switch to the null return. A
  // status added to the shared set needs a case here, or clients read "Invalid Status Code" for
  // it.
  switch (status) {
    case kqNoError:
      return "No error";
    case kqNoCorrections:
      return "No corrections found on device, data will be uncalibrated";
    case kqCompressionWarning:
      return "Device in compression. IF Overload";
    case kqParameterClamped:
      return "Supplied parameter clamped/limited to a set of known values or to within an accepted range of "
             "operating values";
    case kqBandwidthClamped:
      return "Supplied bandwidth limited to within an accepted range of operating values";
    case kqNullPtrErr:
      return "One or more parameters are NULL";
    case kqInvalidDeviceErr:
      return "Invalid device number provided";
    case kqDeviceNotOpenErr:
      return "Device specified is not open";
    case kqInvalidParameterErr:
      return "Invalid parameter provided";
    case kqMaxDevicesReachedErr:
      return "Unable to open any more devices";
    case kqDeviceNotConfiguredErr:
      return "The device is not properly configured";
    case kqInvalidModeErr:
      return "Cannot perform the requested operation in this mode of operation";
    case kqDeviceNotFoundErr:
      // "Device not found" is the plain text; the function passed beside it supplies the wording
      // for a bridge that denied access. The choice is made when the text is asked for, not when
      // the open failed.
      return instrument::openrefusal::OpenFailureText("Device not found", instrument::openrefusal::BridgeAccessDeniedText);
    case kqDeviceActiveErr:
    case kqTgNotConnectedErr:
      return "Cannot perform requested operation while the device is active";
    case kqUSBCommErr:
      return "USB communications error";
    case kqCalFileNotFoundErr:
      return "Unable to connect to the internet or unable to find the necessary calibration file on the "
             "internet during initialization. Ensure your PC has an internet connection and try again. If it "
             "is connected to the internet and you are still receiving this message, please contact Vantrel.";
    case kqAbortedErr:
      return "The fetch was aborted: kqAbort, kqCloseDevice or kqPreset ended it from another thread";
    case kqOCXOWarmupErr:
      return "Please wait 60 seconds for the 10 MHz OCXO to warm-up and try again";
    case kqExternalReferenceNotFound:
      return "External Reference Not Found. Will continue to use internal reference.";
    case kqBandwidthErr:
      return "Resolution bandwidth must be between 0.1 Hz and 4.4 GHz";
    case kqInvalidScaleErr:
      return "Invalid scale provided";
    case kqInvalidDetectorErr:
      return "Invalid detector value provided";
    case kqFrequencyRangeErr:
      return "Span outside frequency range";
    case kqUnknownErr:
      return "Unknown error/unexpected error. Contact Quorvane";
  }
  // Null rather than a fallback text lets the caller tell an unknown value from a shared status,
  // so each caller must test for it.
  return nullptr;
}

}  // namespace kq
