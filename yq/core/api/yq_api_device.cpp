// Device state, queries, ports, timebase and GPS.

#include "yq/core/api/yq_api_frame.h"

using yq::Above;
using yq::AllFinite;
using yq::WithDevice;

extern "C" {

YqStatus yqSetPowerState(int handle, YqPowerState state) {
  return WithDevice(handle, [&](yq::Device& d) {
    // The range is checked before the device is asked, so an unknown state never reaches the power
    // switching.
    if (Above(state, yqPowerStandby)) return yqInvalidParameterErr;
    return d.SetPowerState(state);
  });
}

YqStatus yqGetPowerState(int handle, YqPowerState* state) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (state == nullptr) return yqNullPtrErr;
    return d.GetPowerState(*state);
  });
}

YqStatus yqGetSerialNumber(int handle, int* serial) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (serial == nullptr) return yqNullPtrErr;
    *serial = d.GetSerialNumber();
    return yqNoError;
  });
}

YqStatus yqGetFirmwareVersion(int handle, int* major, int* minor, int* revision) {
  return WithDevice(handle, [&](yq::Device& d) {
    // All three outputs are required, unlike the optional ones of yqGetSweepParameters. They are
    // tested together before the version is fetched, so a call with one null pointer writes none
    // of them.
    if (major == nullptr || minor == nullptr || revision == nullptr) return yqNullPtrErr;
    const yq::FirmwareVersion version = d.GetVersionInfo();
    *major = version.major;
    *minor = version.minor;
    *revision = version.revision;
    return yqNoError;
  });
}

YqStatus yqGetDeviceDiagnostics(int handle, float* voltage, float* current, float* temperature) {
  // The three pointers go to the device as given, so the handling of a null one belongs there.
  return WithDevice(handle, [&](yq::Device& d) { return d.GetDeviceDiagnostics(voltage, current, temperature); });
}

YqStatus yqGetCalDate(int handle, uint32_t* date) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (date == nullptr) return yqNullPtrErr;
    return d.GetCalInfo(date);
  });
}

YqStatus yqSetReference(int handle, YqReference reference) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Accepts each reference up to and including yqRefExternal; what a change means for a running
    // measurement is for the device to answer.
    if (Above(reference, yqRefExternal)) return yqInvalidParameterErr;
    return d.SetReference(reference);
  });
}

YqStatus yqGetReference(int handle, YqReference* reference) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (reference == nullptr) return yqNullPtrErr;
    return d.GetReference(*reference);
  });
}

YqStatus yqSetGPIOPort(int handle, YqGPIOFunction function) {
  return WithDevice(handle, [&](yq::Device& d) {
    // The bound is inclusive: yqGPIOReserved itself still goes to the device, and only values
    // beyond it are refused here.
    if (Above(function, yqGPIOReserved)) return yqInvalidParameterErr;
    return d.SetGPIOPort(function);
  });
}

YqStatus yqGetGPIOPort(int handle, YqGPIOFunction* function) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (function == nullptr) return yqNullPtrErr;
    return d.GetGPIOPort(*function);
  });
}

YqStatus yqSetUARTBaudRate(int handle, float baud) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Only NaN and infinity are stopped here. Whether the rate can be produced is left to the
    // device, whose status is returned; yqGetUARTBaudRate reads the setting back.
    if (!AllFinite({baud})) return yqInvalidParameterErr;
    return d.SetUARTBaudRate(baud);
  });
}

YqStatus yqGetUARTBaudRate(int handle, float* baud) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (baud == nullptr) return yqNullPtrErr;
    return d.GetUARTBaudRate(*baud);
  });
}

YqStatus yqWriteUARTDirect(int handle, uint8_t byte) {
  // Any byte value can be sent, so there is nothing to check before the device call.
  return WithDevice(handle, [&](yq::Device& d) { return d.WriteUARTDirect(byte); });
}

YqStatus yqSetGPSTimebaseUpdate(int handle, YqBool enabled) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(enabled, yqTrue)) return yqInvalidParameterErr;
    return d.SetGPSTimebaseUpdate(enabled);
  });
}

YqStatus yqGetGPSTimebaseUpdate(int handle, YqBool* enabled) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (enabled == nullptr) return yqNullPtrErr;
    return d.GetGPSTimebaseUpdate(*enabled);
  });
}

YqStatus yqGetGPSHoldoverInfo(int handle, YqBool* usingHoldover, uint32_t* lastUpdate) {
  // Both outputs are passed on untested, while yqGetGPSState checks its single pointer before
  // turning it into a reference.
  return WithDevice(handle, [&](yq::Device& d) { return d.GetGPSHoldOverInfo(usingHoldover, lastUpdate); });
}

YqStatus yqGetGPSState(int handle, YqGPSState* state) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (state == nullptr) return yqNullPtrErr;
    return d.GetGPSState(*state);
  });
}

YqStatus yqGetGPSInfo(int handle, YqBool refresh, YqBool* updated, int64_t* timestamp, double* latitude,
                      double* longitude, double* altitude, char* nmea, int* nmeaLen) {
  return WithDevice(handle, [&](yq::Device& d) {
    yq::GPSInfo info;
    // The status is kept, not acted on at once. The fields of info are copied out even when it
    // reports an error or a warning, so a caller must look at the status before using them. The
    // updated flag, the NMEA text and its length are left to the device to fill.
    const YqStatus status = d.GetGPSInfo(refresh, updated, &info, nmea, nmeaLen);
    // Each output is optional: a caller interested only in the position can pass null for the
    // timestamp and the altitude.
    if (timestamp != nullptr) *timestamp = info.timestamp;
    if (latitude != nullptr) *latitude = info.latitude;
    if (longitude != nullptr) *longitude = info.longitude;
    if (altitude != nullptr) *altitude = info.altitude;
    return status;
  });
}

YqStatus yqWriteToGPS(int handle, const uint8_t* data, int len) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Tested ahead of the length, so null data with a length of 0 answers yqNullPtrErr and not
    // yqInvalidParameterErr.
    if (data == nullptr) return yqNullPtrErr;
    // One command packet carries the whole message; a longer one would not
    // fit it.
    if (len < 1 || len > yq::Device::kMaxGPSWriteBytes) return yqInvalidParameterErr;
    return d.WriteToGPS(data, len);
  });
}

YqStatus yqSetGPSPlatformModel(int handle, YqGPSPlatformModel model) {
  // No range check is made here, unlike for the other enum settings of this group; the model goes
  // to the device as given and its status is returned.
  return WithDevice(handle, [&](yq::Device& d) { return d.SetGPSPlatformModel(model); });
}

YqStatus yqSetFanSetPoint(int handle, float celsius) {
  return WithDevice(handle, [&](yq::Device& d) {
    // A NaN set point would make each later temperature comparison false, so it is refused along
    // with infinity. Limits on a finite temperature are left to the device.
    if (!AllFinite({celsius})) return yqInvalidParameterErr;
    return d.SetFanSetPoint(celsius);
  });
}

YqStatus yqGetFanSettings(int handle, float* setPoint, float* reading) {
  return WithDevice(handle, [&](yq::Device& d) { return d.GetFanSettings(setPoint, reading); });
}

YqStatus yqGetCurrentMode(int handle, YqMode* mode) {
  return WithDevice(handle, [&](yq::Device& d) {
    // GetCurrentMode returns the mode itself and no status, so once the pointer is valid this
    // query answers yqNoError.
    if (mode == nullptr) return yqNullPtrErr;
    *mode = d.GetCurrentMode();
    return yqNoError;
  });
}

}  // extern "C"
