// Discovery, open, close and preset.

#include <memory>
#include <mutex>

#include "dsp/scalar.h"
#include "wz/core/api/wz_api_frame.h"
#include "wz/core/transport/usb_discovery.h"
#include "instrument/base/system_time.h"
#include "instrument/units/open_refusal.h"

using wz::Devices;
using wz::Guarded;
using wz::GuardedListing;
using wz::SlotSettings;

namespace {

// A unit that was preset restarts within this pause; the open exports wait
// it before their second attempt.
constexpr int kRestartMs = 3000;

// One open attempt; serial < 0 takes the first listed unit. Its status text
// tells what this attempt met, not the one before.
wzStatus OpenOnce(int32_t* device, int32_t serial) {
  DSP::InitIpps();
  instrument::openrefusal::Clear();
  *device = -1;
  if (serial < 0) {
    int32_t serials[wz::kMaxListedUnits];
    int32_t count = 0;
    const wzStatus listed = wz::GetSerialNumberList(serials, nullptr, &count);
    if (listed != wzNoError) return listed;
    if (count == 0) return wzDeviceNotOpenErr;
    serial = serials[0];
  }
  return instrument::OpenIntoFreeSlot<wz::ExportPolicy>(
      device, [serial](std::unique_ptr<wz::Device>& made, int slot) -> wzStatus {
        wz::OpenedDevice opened;
        const wzStatus status = wz::Device::OpenBySerial(serial, opened);
        if (status < wzNoError) return status;
        // The record is in its slot before the device is: an export that
        // finds the device finds its settings.
        SlotSettings().Fill(slot, std::move(opened.settings));
        made = std::move(opened.device);
        return status;
      });
}

wzStatus OpenWithRetry(int32_t* device, int32_t serial) {
  const wzStatus first = OpenOnce(device, serial);
  if (first >= wzNoError) return first;
  instrument::SystemSleep(kRestartMs);
  return OpenOnce(device, serial);
}

}  // namespace

extern "C" {

wzStatus wzGetSerialNumberList(int32_t* serials, int32_t* count) {
  return GuardedListing([&] { return wz::GetSerialNumberList(serials, nullptr, count); });
}

wzStatus wzGetSerialNumberList2(int32_t* serials, int32_t* types, int32_t* count) {
  return GuardedListing([&] { return wz::GetSerialNumberList(serials, types, count); });
}

wzStatus wzOpenDevice(int32_t* device) {
  if (device == nullptr) return wzNullPtrErr;
  return Guarded([&] { return OpenWithRetry(device, -1); });
}

wzStatus wzOpenDeviceBySerialNumber(int32_t* device, int32_t serial) {
  if (device == nullptr) return wzNullPtrErr;
  return Guarded([&] { return OpenWithRetry(device, serial); });
}

// From another thread while a fetch waits: the fetch is ended, and every
// call on the number has left before the device goes.
wzStatus wzCloseDevice(int32_t device) {
  return Guarded([&] { return instrument::CloseSlot<wz::ExportPolicy>(device); });
}

wzStatus wzPreset(int32_t device) {
  return wz::WithDevice(device, [](wz::Device& d) {
    d.Preset();
    return wzNoError;
  });
}

wzStatus wzPresetFull(int32_t* device) {
  if (device == nullptr) return wzNullPtrErr;
  return Guarded([&] {
    int32_t serial = 0;
    {
      std::lock_guard lock(Devices().Mutex());
      wz::Device* d = Devices().At(*device);
      if (d == nullptr) return wzDeviceNotOpenErr;
      // The unit is reopened by the serial number it was found by, which a
      // blank calibration header does not hold.
      serial = d->TransportSerial();
      d->Preset();
      wz::ExportPolicy::EmptySlot(*device);
    }
    instrument::SystemSleep(kRestartMs);
    return OpenWithRetry(device, serial);
  });
}

}  // extern "C"
