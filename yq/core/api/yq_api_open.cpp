// Discovery, open, close, preset and abort.

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/scalar.h"
#include "yq/core/api/yq_api_frame.h"
#include "yq/core/transport/usb_discovery.h"

using yq::AbortingFetches;
using yq::Devices;
using yq::Guarded;
using yq::GuardedListing;
using yq::WithDevice;

namespace {

// The unit restarts into its boot program within this pause after a preset.
constexpr int kPresetRestartMs = 3000;

std::vector<int> UnopenedSerials() { return yq::GetAvailableDeviceSerialNumbers({yq::kYQ70ProductId}); }

// Connects to the unit and initialises it; on an error nothing stays open.
YqStatus OpenUnit(int serial, std::unique_ptr<yq::Device>& device) {
  auto transport = std::make_unique<yq::DeviceInterface>();
  const YqStatus connected = transport->Connect(serial);
  if (connected < yqNoError) return connected;
  auto opened = std::make_unique<yq::Device>(std::move(transport));
  const YqStatus initialised = opened->InitializeDevice();
  if (initialised < yqNoError) return initialised;
  device = std::move(opened);
  return initialised;
}

}  // namespace

extern "C" {

YqStatus yqGetDeviceList(int* serials, int* count) {
  if (serials == nullptr || count == nullptr) return yqNullPtrErr;
  return GuardedListing([&] {
    if (*count < 0) return yqNoError;
    const std::vector<int> found = UnopenedSerials();
    const int n = std::min(*count, static_cast<int>(found.size()));
    std::copy_n(found.begin(), n, serials);
    *count = n;
    return yqNoError;
  });
}

YqStatus yqOpenDevice(int* handle) {
  if (handle == nullptr) return yqNullPtrErr;
  return Guarded([&] {
    const std::vector<int> found = UnopenedSerials();
    if (found.empty()) return yqDeviceNotFoundErr;
    return yqOpenDeviceBySerial(handle, found.front());
  });
}

YqStatus yqOpenDeviceBySerial(int* handle, int serial) {
  if (handle == nullptr) return yqNullPtrErr;
  DSP::InitIpps();
  return Guarded([&] {
    return instrument::OpenIntoFreeSlot<yq::ExportPolicy>(
        handle, [&](std::unique_ptr<yq::Device>& device) { return OpenUnit(serial, device); });
  });
}

YqStatus yqCloseDevice(int handle) {
  return Guarded([&] { return instrument::CloseSlot<yq::ExportPolicy>(handle); });
}

YqStatus yqPresetDevice(int handle) {
  return Guarded([&] {
    std::lock_guard lock(Devices().Mutex());
    return instrument::WithFetchesEnded<yq::ExportPolicy>(handle, [&](yq::Device& device) {
      const YqStatus aborted = device.Abort();
      if (aborted < yqNoError) return aborted;
      return instrument::PresetAndEmptySlot<yq::ExportPolicy>(device, handle, kPresetRestartMs);
    });
  });
}

YqStatus yqAbort(int handle) {
  return AbortingFetches(handle, [](yq::Device& d) { return d.Abort(); });
}

}  // extern "C"
