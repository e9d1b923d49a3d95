// Discovery, open and close, and the queries.

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/types.h"
#include "qra/core/api/qra_api_frame.h"
#include "qra/core/transport/device_interface.h"
#include "instrument/base/system_time.h"

using qra::AbortingFetches;
using qra::Device;
using qra::DeviceInterface;
using qra::DeviceTable;
using qra::Devices;
using qra::ExportPolicy;
using qra::Guarded;
using qra::GuardedListing;
using qra::USBDeviceInfo;
using qra::WithDevice;

namespace {

QraStatus ListUnits(int* serials, QraDeviceType* types, int* deviceCount) {
  if (deviceCount == nullptr) return qraNullPtrErr;
  return GuardedListing([&] {
    const std::vector<USBDeviceInfo> units = DeviceInterface::GetAllUSBDevices(true);
    const int n = std::clamp(*deviceCount, 0, static_cast<int>(units.size()));
    for (int k = 0; k < n; ++k) {
      if (serials != nullptr) serials[k] = units[static_cast<size_t>(k)].serial;
      if (types != nullptr) types[k] = units[static_cast<size_t>(k)].type;
    }
    *deviceCount = n;
    return qraNoError;
  });
}

// The unit leaves its slot: the device object is destroyed, which drops the
// USB link and releases the serial number.
void ReleaseHandle(int handle) {
  Devices().Place(handle, nullptr);
}

// Runs close(device) once an output call waiting on the handle (another
// thread) has been ended and has left: close may free what it used.
template <typename Close>
QraStatus WithOutputEnded(int handle, Close close) {
  return Guarded([&] { return instrument::WithFetchesEnded<ExportPolicy>(handle, close); });
}

}  // namespace

extern "C" {

QraStatus qraGetDeviceList(int* serials, int* deviceCount) {
  if (serials == nullptr) return qraNullPtrErr;
  return ListUnits(serials, nullptr, deviceCount);
}

QraStatus qraGetDeviceList2(int* serials, QraDeviceType* types, int* deviceCount) {
  return ListUnits(serials, types, deviceCount);
}

QraStatus qraOpenDeviceBySerial(int* handle, int serialNumber) {
  if (handle == nullptr) return qraNullPtrErr;
  return Guarded([&]() -> int {
    DeviceTable& slots = Devices();
    // The slot is held while the unit opens (seconds), without holding the
    // table: calls on other handles go on meanwhile.
    const int slot = slots.Reserve();
    if (slot < 0) return qraOpenErr;  // all eight taken: nothing is touched
    auto device = std::make_unique<Device>();
    const int status = device->Open(serialNumber);
    if (status < 0) {
      slots.Place(slot, nullptr);
      return status;
    }
    slots.Place(slot, std::move(device));
    *handle = slot;
    return status;
  });
}

QraStatus qraOpenDevice(int* handle) {
  if (handle == nullptr) return qraNullPtrErr;
  int serial = 0;
  const QraStatus listed = Guarded([&]() -> int {
    const std::vector<USBDeviceInfo> units = DeviceInterface::GetAllUSBDevices(true);
    if (units.empty()) return qraOpenErr;
    serial = units.front().serial;
    return qraNoError;
  });
  if (listed != qraNoError) return listed;
  return qraOpenDeviceBySerial(handle, serial);
}

QraStatus qraAbort(int handle) {
  return AbortingFetches(handle, [&](Device& device) {
    const int status = device.StopOutput();
    device.ResumeFetches();
    return status;
  });
}

QraStatus qraCloseDevice(int handle) {
  return WithOutputEnded(handle, [&](Device& device) {
    device.StopOutput();
    device.Close(true);
    ReleaseHandle(handle);
    return qraNoError;
  });
}

QraStatus qraPreset(int handle) {
  return WithOutputEnded(handle, [&](Device& device) {
    device.StopOutput();
    device.Close(false);
    device.ResetDevice();
    ReleaseHandle(handle);
    instrument::SystemSleep(3000);
    return qraNoError;
  });
}

QraStatus qraRecal(int handle) {
  return WithDevice(handle, [&](Device& device) {
    qraAbort(handle);
    float celsius = 0.0f;
    device.GetTemp(celsius);
    const double frequency = device.GetFrequency();
    const double level = device.GetLevel();
    const double rate = device.GetSampleRate();
    qraSetSampleRate(handle, rate);
    qraSetFrequency(handle, frequency);
    qraSetLevel(handle, level);
    return qraNoError;
  });
}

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
    if (i == nullptr || q == nullptr) return qraNullPtrErr;
    const Cplx16s offset = device.GetUserIQOffset();
    *i = offset.re;
    *q = offset.im;
    return qraNoError;
  });
}

QraStatus qraGetUSBStatus(int handle) {
  return WithDevice(handle, [&](Device& device) { return device.USBStatus(); });
}

void qraEnablePowerSavingCpuMode(QraBool enabled) { qra::gBusyThreadActive = enabled == qraTrue; }

void qraIsPowerSavingCpuModeEnabled(QraBool* enabled) {
  if (enabled != nullptr) *enabled = qra::gBusyThreadActive.load() ? qraTrue : qraFalse;
}

}  // extern "C"
