// Device information: identity, temperature, diagnostics.

#include "kq/core/api/kq_api_frame.h"

using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqGetSerialNumber(int device, int* serial) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(serial)) return kqNullPtrErr;
    *serial = d.Info().serialNumber;
    return kqNoError;
  });
}

kqStatus kqGetFirmwareString(int device, char* text) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(text)) return kqNullPtrErr;
    d.GetFirmwareString(text);
    return kqNoError;
  });
}

kqStatus kqGetDeviceType(int device, kqDeviceType* type) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(type)) return kqNullPtrErr;
    *type = d.Info().deviceType;
    return kqNoError;
  });
}

kqStatus kqQueryTemperature(int device, float* temperature) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(temperature)) return kqNullPtrErr;
    return d.GetTemperature(temperature);
  });
}

kqStatus kqQueryDiagnostics(int device, float* voltage) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(voltage)) return kqNullPtrErr;
    return d.GetDiagnostics(voltage);
  });
}
