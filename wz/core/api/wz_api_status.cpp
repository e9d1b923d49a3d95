// Status texts and the version export.

#include "instrument/units/open_refusal.h"
#include "wz/core/wz_api.h"

extern "C" {

const char* wzGetErrorString(wzStatus status) {
  switch (status) {
    case wzInvalidModeErr: return "Invalid mode";
    case wzReferenceLevelErr: return "Reference level cannot exceed 20dBm";
    case wzInvalidVideoUnitsErr: return "Invalid video processing units specified";
    case wzInvalidWindowErr: return "Invalid window";
    case wzInvalidBandwidthTypeErr: return "Invalid bandwidth type";
    case wzInvalidSweepTimeErr: return "Invalid sweep time";
    case wzInvalidBandwidthErr: return "Invalid bandwidth";
    case wzInvalidGainErr: return "Invalid gain";
    case wzInvalidAttenuationErr: return "Invalid attenuation";
    case wzFrequencyRangeErr: return "Frequency range out of bounds";
    case wzInvalidSpanErr: return "Invalid span";
    case wzInvalidScaleErr: return "Invalid scale parameter";
    case wzInvalidDetectorErr: return "Invalid detector type";
    case wzAbortedErr: return "Fetch aborted";
    case wzInvalidFileSizeErr: return "Invalid file size";
    case wzLibusbInitErr: return "Unable to initialize libusb";
    case wzNotSupportedErr: return "The operation requested is not supported";
    case wzTrackingGeneratorNotFound: return "Tracking generator not found";
    case wzUSBTimeoutErr: return "USB timeout error";
    case wzDeviceConnectionErr: return "Device connection issues detected";
    case wzPacketFramingErr: return "Device packet framing issues";
    case wzGPSErr: return "GPS receiver not found or not configured properly";
    case wzGainNotAutoErr: return "Gain cannot be auto";
    case wzDeviceNotIdleErr: return "Device is not idle";
    case wzInvalidDeviceErr: return "Invalid device";
    case wzBufferTooSmallErr: return "Buffer provided too small";
    case wzNullPtrErr: return "Null parameter passed";
    case wzAllocationLimitErr: return "Allocation limit reached";
    case wzAlreadyStreamingErr: return "Device is already streaming";
    case wzInvalidParameterErr: return "Invalid configuration parameter";
    case wzDeviceNotConfiguredErr: return "Device not configured";
    case wzDeviceNotStreamingErr: return "Device not streaming";
    // Also the open exports' "none found": after an open, the text tells
    // what stood in its way.
    case wzDeviceNotOpenErr: return instrument::openrefusal::OpenFailureText("Device not open");
    case wzNoError: return "No Error";
    case wzAdjustedParameter: return "Adjusted parameter";
    case wzADCOverflow: return "ADC overflow";
    case wzNoTriggerFound: return "No trigger found";
    case wzClampedToUpperLimit: return "Value clamped to upper limit";
    case wzClampedToLowerLimit: return "Value clamped to lower limit";
    case wzUncalibratedDevice: return "Device is uncalibrated";
    case wzDataBreak: return "Break in data";
    case wzUncalSweep: return "Sweep uncalibrated, data invalid or incomplete.";
    case wzInvalidCalData: return "Invalid cal data, potentially corrupted";
    case wzUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
  }
  return "Unrecognized Status Code";
}

const char* wzGetAPIVersion(void) { return "5.0.12"; }

}  // extern "C"
