// Identity, diagnostics, power, RF front end, GPIO and SPI, references and GPS.

#include <algorithm>

#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Attenuator settings are step indices, not dB. zrSetAttenuator clamps to this range, so -1 stays
// a legal request while -5 is raised to it.
constexpr int kMinAtten = -1;  // automatic
constexpr int kMaxAtten = 6;   // 30 dB
// dBm. The lower limit is the quietest level any engine is set up for; below
// it the automatic attenuation and the VITA-49 level scaling leave the range
// of their integers and floats.
constexpr double kMinRefLevel = -100.0;
// dBm. The upper end of the clamp in zrSetRefLevel: a request for 35 is stored as 20.
constexpr double kMaxRefLevel = 20.0;
// Longest list zrSetGPIOSweep accepts; 64 steps pass, 65 are refused before the device sees them.
constexpr int kMaxGPIOSweepSteps = 64;

// Makes an output optional: a null pointer is skipped, so a caller may ask for one value of
// several. T is deduced from both arguments, so the pointer's target and the value must have
// exactly the same type; that is why zrGetAttenuator casts.
template <typename T>
void WriteDeviceValueIfGiven(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

extern "C" {

// ------------------------------------------------ identity, diagnostics, power

ZrStatus zrGetDeviceInfo(int device, ZrDeviceType* type, int* serialNumber) {
  // Both outputs come from one DeviceInfo read. They are written only on zrNoError; with any other
  // status, a warning included, the caller's variables keep what they held.
  return WithDevice(device, [&](Device& d) {
    DeviceInfo info;
    const ZrStatus status = d.GetDeviceInfo(&info);
    if (status == zrNoError) {
      WriteDeviceValueIfGiven(type, info.deviceType);
      WriteDeviceValueIfGiven(serialNumber, info.serialNumber);
    }
    return status;
  });
}

// Reads the same DeviceInfo record as zrGetDeviceInfo and hands out its three firmware numbers.
// Each pointer may be null, and none is written unless the status is zrNoError.
ZrStatus zrGetFirmwareVersion(int device, int* major, int* minor, int* revision) {
  return WithDevice(device, [&](Device& d) {
    DeviceInfo info;
    const ZrStatus status = d.GetDeviceInfo(&info);
    if (status == zrNoError) {
      WriteDeviceValueIfGiven(major, info.firmwareMajor);
      WriteDeviceValueIfGiven(minor, info.firmwareMinor);
      WriteDeviceValueIfGiven(revision, info.firmwareRevision);
    }
    return status;
  });
}

ZrStatus zrHasIFOutput(int device, ZrBool* present) {
  return WithDevice(device, [&](Device& d) {
    if (present == nullptr) return zrNullPtrErr;
    // The device reports a C++ bool, which is translated to the ZrBool of the C interface.
    // Starting at false gives the caller a defined value even if the device call fails without
    // setting it.
    bool hasOutput = false;
    const ZrStatus status = d.HasIFOutput(hasOutput);
    *present = hasOutput ? zrTrue : zrFalse;
    return status;
  });
}

ZrStatus zrGetDeviceDiagnostics(int device, float* voltage, float* current, float* temperature) {
  return WithDevice(device, [&](Device& d) {
    // Filled locally first, so the caller's variables change only once the whole read has returned
    // zrNoError. A warning status also leaves them untouched.
    ZrDeviceDiagnostics diagnostics{};
    const ZrStatus status = d.GetDeviceDiagnostics(&diagnostics);
    if (status == zrNoError) {
      WriteDeviceValueIfGiven(voltage, diagnostics.voltage);
      WriteDeviceValueIfGiven(current, diagnostics.current);
      WriteDeviceValueIfGiven(temperature, diagnostics.fpgaTemperature);
    }
    return status;
  });
}

// Hands the caller's own structure to the device without a local copy. Its content after a failure
// therefore depends on the Device method, unlike in zrGetDeviceDiagnostics, and here the pointer
// is required.
ZrStatus zrGetFullDeviceDiagnostics(int device, ZrDeviceDiagnostics* diagnostics) {
  return WithDevice(device, [&](Device& d) {
    if (diagnostics == nullptr) return zrNullPtrErr;
    return d.GetDeviceDiagnostics(diagnostics);
  });
}

ZrStatus zrGetSFPDiagnostics(int device, float* temperature, float* voltage, float* txPower,
                             float* rxPower) {
  return WithDevice(device, [&](Device& d) {
    SFPDiagnostics sfp;
    const ZrStatus status = d.GetSFPDiagnostics(&sfp);
    // The four values are copied out whatever the status is, so a caller has to look at the status
    // before using them.
    WriteDeviceValueIfGiven(temperature, sfp.temperature);
    WriteDeviceValueIfGiven(voltage, sfp.voltage);
    WriteDeviceValueIfGiven(txPower, sfp.txPower);
    WriteDeviceValueIfGiven(rxPower, sfp.rxPower);
    return status;
  });
}

ZrStatus zrSetPowerState(int device, ZrPowerState state) {
  return WithDevice(device, [&](Device& d) {
    // Two power states exist, 0 and 1. The check comes before the device call because a C caller
    // can pass any integer as an enum value.
    if (Above(state, 1)) return zrInvalidParameterErr;
    return d.SetPowerState(state);
  });
}

ZrStatus zrGetPowerState(int device, ZrPowerState* state) {
  return WithDevice(device, [&](Device& d) {
    if (state == nullptr) return zrNullPtrErr;
    return d.GetPowerState(state);
  });
}

// The required pointer is checked inside the frame, so a bad handle is reported ahead of a null
// pointer. The same order holds for the other required outputs in these exports.
ZrStatus zrGetCalDate(int device, uint64_t* lastCalDate) {
  return WithDevice(device, [&](Device& d) {
    if (lastCalDate == nullptr) return zrNullPtrErr;
    return d.GetCalInfo(lastCalDate);
  });
}

// No range check here: the threshold goes to the device as given, and its status is what the
// caller gets.
ZrStatus zrSetFanThreshold(int device, int celsius) {
  return WithDevice(device, [&](Device& d) { return d.SetFanThreshold(celsius); });
}

ZrStatus zrGetFanThreshold(int device, int* celsius) {
  return WithDevice(device, [&](Device& d) {
    if (celsius == nullptr) return zrNullPtrErr;
    return d.GetFanThreshold(celsius);
  });
}

ZrStatus zrSetIFOutput(int device, double frequency) {
  return WithDevice(device, [&](Device& d) {
    // Refuses NaN and infinities only. Whether the unit has the output and can reach the frequency
    // is left to the Device method's status.
    if (!AllFinite({frequency})) return zrInvalidParameterErr;
    return d.SetIFOutput(frequency, false);
  });
}

// --------------------------------------------------------------- RF front end

ZrStatus zrSetAttenuator(int device, int atten) {
  // A read, change and write back of the whole RFConfig. Skipping the read would reset the other
  // settings it carries, such as the reference level, to their defaults.
  return WithDevice(device, [&](Device& d) {
    RFConfig config;
    d.GetRFConfig(config);
    // An out-of-range request is not an error: 9 becomes 6, and the call still returns zrNoError.
    // zrGetAttenuator shows the value that was kept.
    config.atten = std::clamp(atten, kMinAtten, kMaxAtten);
    d.SetRFConfig(config);
    return zrNoError;
  });
}

ZrStatus zrGetAttenuator(int device, int* atten) {
  return WithDevice(device, [&](Device& d) {
    RFConfig config;
    d.GetRFConfig(config);
    // The cast matches the int pointer for the template. The result is the configured setting, so
    // automatic attenuation reads back as -1, not as the step chosen by the unit.
    WriteDeviceValueIfGiven(atten, static_cast<int>(config.atten));
    return zrNoError;
  });
}

ZrStatus zrSetRefLevel(int device, double refLevel) {
  return WithDevice(device, [&](Device& d) {
    // Must come before the clamp: every comparison with NaN is false, so std::clamp would return
    // NaN unchanged and store it in the configuration. Infinities are refused too instead of
    // turning into a limit.
    if (!AllFinite({refLevel})) return zrInvalidParameterErr;
    RFConfig config;
    d.GetRFConfig(config);
    // Clamped silently, as the attenuator is: -130 is stored as -100 and the status is still
    // zrNoError.
    config.refLevel = std::clamp(refLevel, kMinRefLevel, kMaxRefLevel);
    d.SetRFConfig(config);
    return zrNoError;
  });
}

// Returns the stored level after clamping, so it can differ from the value last passed to
// zrSetRefLevel. The VITA-49 exports read the level through this function to scale their samples.
ZrStatus zrGetRefLevel(int device, double* refLevel) {
  return WithDevice(device, [&](Device& d) {
    RFConfig config;
    d.GetRFConfig(config);
    WriteDeviceValueIfGiven(refLevel, config.refLevel);
    return zrNoError;
  });
}

ZrStatus zrSetPreselector(int device, ZrBool enabled) {
  return WithDevice(device, [&](Device& d) {
    if (Above(enabled, 1)) return zrInvalidParameterErr;
    return d.SetPreselector(enabled);
  });
}

ZrStatus zrGetPreselector(int device, ZrBool* enabled) {
  return WithDevice(device, [&](Device& d) {
    if (enabled == nullptr) return zrNullPtrErr;
    return d.GetPreselector(enabled);
  });
}

// ----------------------------------------------------------------- GPIO, SPI

ZrStatus zrSetGPIOState(int device, ZrGPIOState first, ZrGPIOState second) {
  return WithDevice(device, [&](Device& d) {
    // Both states are checked before either is applied, so a bad second value cannot leave the
    // first one changed.
    if (Above(first, 1) || Above(second, 1)) return zrInvalidParameterErr;
    return d.ConfigGPIOImm(first, second);
  });
}

ZrStatus zrGetGPIOState(int device, ZrGPIOState* first, ZrGPIOState* second) {
  return WithDevice(device, [&](Device& d) { return d.GetGPIOState(first, second); });
}

ZrStatus zrWriteGPIOImm(int device, uint8_t data) {
  return WithDevice(device, [&](Device& d) { return d.WriteGPIOImm(data); });
}

ZrStatus zrReadGPIOImm(int device, uint8_t* data) {
  return WithDevice(device, [&](Device& d) {
    if (data == nullptr) return zrNullPtrErr;
    return d.ReadGPIO(data);
  });
}

ZrStatus zrWriteSPI(int device, uint32_t data, int byteCount) {
  return WithDevice(device, [&](Device& d) {
    // The data travel in one 32-bit word, so a transfer is 1 to 4 bytes long; 0 and 5 are refused.
    if (byteCount < 1 || byteCount > 4) return zrInvalidParameterErr;
    return d.WriteSPIImm(data, byteCount);
  });
}

ZrStatus zrSetGPIOSweepDisabled(int device) {
  return WithDevice(device, [](Device& d) { return d.DisableGPIOSweep(); });
}

ZrStatus zrSetGPIOSweep(int device, ZrGPIOStep* steps, int count) {
  return WithDevice(device, [&](Device& d) {
    if (steps == nullptr) return zrNullPtrErr;
    // An empty list is refused and does not mean "off"; zrSetGPIOSweepDisabled is the call for
    // that. The upper bound is tested before the loop below, so the steps are read only for an
    // accepted count.
    if (count < 1 || count > kMaxGPIOSweepSteps) return zrInvalidParameterErr;
    // The list is sorted by frequency: a NaN key would break the ordering.
    for (int i = 0; i < count; ++i) {
      if (!AllFinite({steps[i].frequency})) return zrInvalidParameterErr;
    }
    return d.SetGPIOSweep(steps, count);
  });
}

ZrStatus zrSetGPIOSwitchingDisabled(int device) {
  return WithDevice(device, [](Device& d) { return d.DisableGPIOSwitching(); });
}

// The arrays and their length go straight to the Device method, with no check in this layer; both
// arrays are described by the single count.
ZrStatus zrSetGPIOSwitching(int device, uint8_t* gpio, uint32_t* counts, int count) {
  return WithDevice(device, [&](Device& d) { return d.SetGPIOSwitching(gpio, counts, count); });
}

// ------------------------------------------------- references, timebase, GPS

ZrStatus zrSetExternalReference(int device, ZrBool enabled) {
  return WithDevice(device, [&](Device& d) {
    if (Above(enabled, 1)) return zrInvalidParameterErr;
    return d.EnableReferenceOut(enabled);
  });
}

ZrStatus zrGetExternalReference(int device, ZrBool* enabled) {
  return WithDevice(device, [&](Device& d) {
    if (enabled == nullptr) return zrNullPtrErr;
    return d.GetReferenceOutState(enabled);
  });
}

ZrStatus zrSetReference(int device, ZrReference reference) {
  return WithDevice(device, [&](Device& d) {
    // Accepts 0 and 1, the internal and external choices. This selects the reference the unit
    // uses, while zrSetExternalReference switches the reference output; the VITA-49 trailer calls
    // the reference locked when both are set.
    if (Above(reference, 1)) return zrInvalidParameterErr;
    return d.SetReference(reference);
  });
}

ZrStatus zrGetReference(int device, ZrReference* reference) {
  return WithDevice(device, [&](Device& d) {
    if (reference == nullptr) return zrNullPtrErr;
    return d.GetReference(reference);
  });
}

ZrStatus zrSetGPSTimebaseUpdate(int device, ZrBool enabled) {
  return WithDevice(device, [&](Device& d) { return d.SetGPSTimebaseUpdate(enabled); });
}

ZrStatus zrGetGPSTimebaseUpdate(int device, ZrBool* enabled) {
  return WithDevice(device, [&](Device& d) {
    if (enabled == nullptr) return zrNullPtrErr;
    return d.GetGPSTimebaseUpdate(enabled);
  });
}

// Both pointers are passed through unchecked, so how a null one is handled is decided by the
// Device method.
ZrStatus zrGetGPSHoldoverInfo(int device, ZrBool* usingGPSHoldover, uint64_t* lastHoldoverTime) {
  return WithDevice(device, [&](Device& d) {
    return d.GetGPSHoldOverInfo(usingGPSHoldover, lastHoldoverTime);
  });
}

ZrStatus zrGetGPSState(int device, ZrGPSState* state) {
  return WithDevice(device, [&](Device& d) {
    if (state == nullptr) return zrNullPtrErr;
    return d.GetGPSState(state);
  });
}

ZrStatus zrGetGPSInfo(int device, ZrBool refresh, ZrBool* updated, int64_t* secSinceEpoch,
                      double* latitude, double* longitude, double* altitude, char* nmea,
                      int* nmeaLen) {
  return WithDevice(device, [&](Device& d) {
    GpsInfo info;
    // The position and time arrive in a local record, while updated, nmea and nmeaLen go directly
    // to the device. zrGetVrtContextPkt calls this with null nmea and nmeaLen, so that pair has to
    // stay optional.
    const ZrStatus status = d.GetGPSInfo(refresh, updated, &info, nmea, nmeaLen);
    // The record's four values are copied whatever the status is; the caller must check the status
    // before relying on them.
    WriteDeviceValueIfGiven(secSinceEpoch, info.secSinceEpoch);
    WriteDeviceValueIfGiven(latitude, info.latitude);
    WriteDeviceValueIfGiven(longitude, info.longitude);
    WriteDeviceValueIfGiven(altitude, info.altitude);
    return status;
  });
}

ZrStatus zrWriteToGPS(int device, const uint8_t* message, int length) {
  return WithDevice(device, [&](Device& d) {
    if (message == nullptr) return zrNullPtrErr;
    // An empty message is refused here, so the device method always receives at least one byte.
    if (length < 1) return zrInvalidParameterErr;
    return d.WriteToGPS(message, length);
  });
}

}  // extern "C"
