// Discovery, open, close and preset.

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/scalar.h"
#include "yq/core/api/yq_api_frame.h"
#include "yq/core/device/yq_device_open.h"

using yq::Devices;
using yq::Guarded;
using yq::GuardedListing;
using yq::WithDevice;

namespace {

// The unit restarts into its boot program within this pause after a preset.
constexpr int kPresetRestartMs = 3000;

}  // namespace

extern "C" {

// On entry *count is the room in serials, on return the number written. With room for 2 and three
// units found, the first 2 are copied and *count stays 2, so the caller is not told of the third.
YqStatus yqGetDeviceList(int* serials, int* count) {
  if (serials == nullptr || count == nullptr) return yqNullPtrErr;
  return GuardedListing([&] {
    // A negative count leaves both outputs untouched; further down it would become a negative
    // length for copy_n.
    if (*count < 0) return yqNoError;
    const std::vector<int> found = yq::ListUnopenedUnits();
    const int n = std::min(*count, static_cast<int>(found.size()));
    std::copy_n(found.begin(), n, serials);
    *count = n;
    return yqNoError;
  });
}

YqStatus yqOpenDevice(int* handle) {
  if (handle == nullptr) return yqNullPtrErr;
  return Guarded([&] {
    const std::vector<int> found = yq::ListUnopenedUnits();
    if (found.empty()) return yqDeviceNotFoundErr;
    // The first serial listed is opened. This call enters Guarded a second time, inside the frame
    // already running.
    return yqOpenDeviceBySerial(handle, found.front());
  });
}

YqStatus yqOpenDeviceBySerial(int* handle, int serial) {
  if (handle == nullptr) return yqNullPtrErr;
  DSP::InitIpps();
  return Guarded([&] {
    // The opened device comes back through the unique_ptr reference, so ownership passes to
    // OpenIntoFreeSlot.
    return instrument::OpenIntoFreeSlot<yq::ExportPolicy>(
        handle, [&](std::unique_ptr<yq::Device>& device) { return yq::Device::OpenUSB(serial, device); });
  });
}

YqStatus yqCloseDevice(int handle) {
  return Guarded([&] { return instrument::CloseSlot<yq::ExportPolicy>(handle); });
}

YqStatus yqPresetDevice(int handle) {
  return Guarded([&] {
    // The table mutex stays held through the abort and the preset.
    std::lock_guard lock(Devices().Mutex());
    return instrument::WithFetchesEnded<yq::ExportPolicy>(handle, [&](yq::Device& device) {
      const YqStatus aborted = device.Abort();
      // A status below yqNoError ends the call before the preset is tried; any other lets it go
      // on.
      if (aborted < yqNoError) return aborted;
      return instrument::PresetAndEmptySlot<yq::ExportPolicy>(device, handle, kPresetRestartMs);
    });
  });
}

}  // extern "C"
