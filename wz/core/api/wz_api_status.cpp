// Status texts, the version exports, and the queries of an open unit: its
// identity and diagnostics, and the frame of the acquisition it runs.

#include <cmath>

#include "instrument/units/open_refusal.h"
#include "wz/core/api/wz_api_frame.h"
#include "wz/core/model/sampling.h"
#include "wz/core/transport/usb_discovery.h"

using wz::WithDevice;

namespace {

// The count applies at decimation exponent 0, and wzQueryStreamInfo shifts it right by the
// exponent: an exponent of 1 gives 262144.
constexpr int32_t kSamplesPerBlockUndecimated = 524288;
// The height is the same for every real-time frame; only the width follows the sweep.
constexpr int32_t kRealTimeFrameHeight = 256;
// The constant is unsigned to match the width it is compared with in wzQueryRealTimeInfo, which
// keeps halving until the width is below it, so the largest width reported is 1023.
constexpr uint32_t kRealTimeMaxWidth = 1024;

// Keep the choice of stage here: wzQueryIQParameters and wzQueryStreamInfo both report this value,
// and a separate copy in either could make them disagree about the same acquisition.
double IQBandwidth(const wz::Settings& s) {
  return s.iqSecondStage ? s.iqSecondStageBandwidth : s.iqFirstStageBandwidth;
}

}  // namespace

extern "C" {

// No device is needed, and every status gets some text. Most cases return string literals, which
// the caller must not free or change. The two that call into openrefusal depend on what an open
// attempt recorded, and OpenOnce clears that record when it starts, so fetch the text before
// opening again.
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
    // OpenOnce treats statuses below wzNoError as failures and passes the others on, so the text
    // here comes from the same record of the last open attempt as the one for wzDeviceNotOpenErr.
    case wzUnitsWithoutAccess: return instrument::openrefusal::UnitsWithoutAccessText();
  }
  // The switch has no default, so a value outside the listed cases leaves it and ends here instead
  // of returning null. A new status code needs its own case above, or callers see this text.
  return "Unrecognized Status Code";
}

const char* wzGetAPIVersion(void) { return "5.0.12"; }

const char* wzGetProductID(void) { return "7719-2304"; }

// The pointer is tested inside the body, after the device lookup, so a number that is not open is
// reported as such even when the pointer is null too.
wzStatus wzGetSerialNumber(int32_t device, int32_t* serial) {
  return WithDevice(device, [&](wz::Device& d) {
    if (serial == nullptr) return wzNullPtrErr;
    if (!d.Valid()) return wzInvalidDeviceErr;
    *serial = d.SerialNumber();
    return wzNoError;
  });
}

wzStatus wzGetFirmwareVersion(int32_t device, int32_t* version) {
  return WithDevice(device, [&](wz::Device& d) {
    if (version == nullptr) return wzNullPtrErr;
    // A device that is not valid gives an error in place of a version, and the caller's variable
    // keeps its old value.
    if (!d.Valid()) return wzInvalidDeviceErr;
    *version = d.FirmwareVersion();
    return wzNoError;
  });
}

// There is no Valid() test here, so a caller can still learn the model of a unit whose serial
// number and firmware version are refused.
wzStatus wzGetDeviceType(int32_t device, int32_t* type) {
  return WithDevice(device, [&](wz::Device& d) {
    if (type == nullptr) return wzNullPtrErr;
    *type = d.GetDeviceType();
    return wzNoError;
  });
}

wzStatus wzGetDeviceDiagnostics(int32_t device, float* temperature, float* slot1Value, float* slot3Value) {
  return WithDevice(device, [&](wz::Device& d) {
    // One call supplies all the readings, which keeps the values handed back consistent with each
    // other. No mode is required, and with three null pointers the call still returns wzNoError.
    const wz::Diagnostics diagnostics = d.Decoder().GetDiagnostics();
    if (temperature != nullptr) *temperature = diagnostics.temperature;
    if (slot1Value != nullptr) *slot1Value = diagnostics.b;
    if (slot3Value != nullptr) {
      // The WZ50C reports this reading halved.
      *slot3Value = d.GetDeviceType() == wz::kDeviceTypeWZ50C ? 2.0f * diagnostics.d : diagnostics.d;
    }
    return wzNoError;
  });
}

wzStatus wzQueryTraceInfo(int32_t device, uint32_t* traceLength, double* binSize, double* start) {
  return WithDevice(device, [&](wz::Device& d) {
    // All three outputs are required here, unlike in the I/Q queries, where a null pointer just
    // skips its value.
    if (traceLength == nullptr || binSize == nullptr || start == nullptr) return wzNullPtrErr;
    const int32_t mode = d.Mode();
    // In I/Q mode, for example, the caller gets wzDeviceNotConfiguredErr, and the I/Q queries are
    // the ones to use.
    if (mode != wz::kModeSweepAcq && mode != wz::kModeRealTime && mode != wz::kModeTgSweep) {
      return wzDeviceNotConfiguredErr;
    }
    const wz::SweepInfo& sweep = d.GetSweepInfo();
    *traceLength = static_cast<uint32_t>(sweep.sweepLength);
    *binSize = sweep.binSize;
    *start = sweep.startFrequency;
    return wzNoError;
  });
}

wzStatus wzQueryRealTimeInfo(int32_t device, int32_t* frameWidth, int32_t* frameHeight) {
  return WithDevice(device, [&](wz::Device& d) {
    if (frameWidth == nullptr || frameHeight == nullptr) return wzNullPtrErr;
    if (d.Mode() != wz::kModeRealTime) return wzDeviceNotConfiguredErr;
    // Adding 1 before the halving rounds odd widths up: 2049 becomes 1025 and then 513, while 1024
    // becomes 512. A width of 1023 or less is reported as it is. The caller sizes its frame from
    // this result, so the rounding has to match the frames that are delivered.
    uint32_t width = static_cast<uint32_t>(d.GetSweepInfo().sweepLength);
    while (width >= kRealTimeMaxWidth) width = (width + 1) / 2;
    *frameWidth = static_cast<int32_t>(width);
    *frameHeight = kRealTimeFrameHeight;
    return wzNoError;
  });
}

wzStatus wzQueryRealTimePoi(int32_t device, double* poi) {
  return WithDevice(device, [&](wz::Device& d) {
    if (poi == nullptr) return wzNullPtrErr;
    // The mode is not checked here, so the status of GetRealTimePoi is the only word on whether a
    // value is available.
    return d.GetRealTimePoi(*poi);
  });
}

wzStatus wzQueryIQParameters(int32_t device, double* sampleRate, double* bandwidth) {
  return WithDevice(device, [&](wz::Device& d) {
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    // The values come through the device and not from the SlotSettings record, which the configure
    // exports may have edited since the acquisition began.
    const wz::Settings& s = d.SettingsCopy();
    // ldexp(1.0, n) is exactly 2^n, so the division adds no error from the power: an exponent of 2
    // gives a quarter of kComplexSampleRate.
    if (sampleRate != nullptr) *sampleRate = wz::kComplexSampleRate / std::ldexp(1.0, s.iqDecimationExponent);
    if (bandwidth != nullptr) *bandwidth = IQBandwidth(s);
    return wzNoError;
  });
}

wzStatus wzQueryStreamInfo(int32_t device, int32_t* samplesPerBlock, double* bandwidth, int32_t* sampleRate) {
  return WithDevice(device, [&](wz::Device& d) {
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    const wz::Settings& s = d.SettingsCopy();
    if (samplesPerBlock != nullptr) *samplesPerBlock = kSamplesPerBlockUndecimated >> s.iqDecimationExponent;
    if (bandwidth != nullptr) *bandwidth = IQBandwidth(s);
    // This output is an integer, so a fractional rate is cut towards zero. wzQueryIQParameters
    // gives the same quotient as a double.
    if (sampleRate != nullptr) {
      *sampleRate = static_cast<int32_t>(wz::kComplexSampleRate / std::ldexp(1.0, s.iqDecimationExponent));
    }
    return wzNoError;
  });
}

wzStatus wzGetIQCorrection(int32_t device, float* correction) {
  return WithDevice(device, [&](wz::Device& d) {
    if (correction == nullptr) return wzNullPtrErr;
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    // Dividing by 10 gives a power ratio and the square root turns it into an amplitude, so 20 dB
    // more reference means ten times the factor: -30 gives 0.1 and -10 gives 1. The result follows
    // the reference level alone, so it must be fetched again after an acquisition starts with a
    // different one.
    const double reference = d.SettingsCopy().referenceLevel;
    *correction = static_cast<float>(std::sqrt(std::pow(10.0, (reference + 10.0) / 10.0)));
    return wzNoError;
  });
}

}  // extern "C"
