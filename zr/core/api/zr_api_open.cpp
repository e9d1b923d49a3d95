// Discovery, open, close, preset and the network configuration exports.

#include <algorithm>
#include <string>

#include "dsp/scalar.h"
#include "zr/core/device/zr_device_open.h"
#include "instrument/base/system_time.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Pauses in ms that give a unit time to restart before it is looked for again.
constexpr int kUSBRestartPauseMs = 3000;
// A networked unit gets five times the USB pause, 15 s against 3 s. zrPreset sleeps this long
// itself, so the calling thread is blocked for the whole time.
constexpr int kNetworkRestartPauseMs = 15000;
// Slept after a configuration broadcast, before zrBroadcastNetworkConfig returns.
constexpr int kNetworkConfigPauseMs = 3000;

// Shared by both list exports. Only count is required; either array may be null. The caller is not
// asked for its array sizes, so a given array needs room for kMaxDevices entries.
ZrStatus ListDevices(int* serials, ZrDeviceType* types, int* count) {
  if (count == nullptr) return zrNullPtrErr;
  const std::vector<ListedUnit> units = ListUnopenedUnits();
  // Caps the result at the table's capacity. Further units are left out without an error, and
  // count is the number written, not the number found.
  const int n = std::min(static_cast<int>(units.size()), kMaxDevices);
  for (int i = 0; i < n; ++i) {
    if (serials != nullptr) serials[i] = units[static_cast<size_t>(i)].serialNumber;
    if (types != nullptr) types[i] = units[static_cast<size_t>(i)].type;
  }
  *count = n;
  return zrNoError;
}

}  // namespace

extern "C" {

ZrStatus zrGetDeviceList(int* serials, int* count) {
  return GuardedListing([&] { return ListDevices(serials, nullptr, count); });
}

ZrStatus zrGetDeviceList2(int* serials, ZrDeviceType* types, int* count) {
  return GuardedListing([&] { return ListDevices(serials, types, count); });
}

// Opens the first unit not yet open, so repeated calls open one unit after another. The null check
// on device is made in zrOpenDeviceBySerial; with no unit present, zrDeviceNotFoundErr is returned
// before that check is reached.
ZrStatus zrOpenDevice(int* device) {
  return Guarded([&] {
    const std::vector<ListedUnit> units = ListUnopenedUnits();
    if (units.empty()) return zrDeviceNotFoundErr;
    return zrOpenDeviceBySerial(device, units.front().serialNumber);
  });
}

// Debugging and the signal library are started before the pointer check, so they run even for a
// call that is then refused. The lambda does the opening and fills the owner it is given, while
// OpenIntoFreeSlot deals with the table slot and the handle.
ZrStatus zrOpenDeviceBySerial(int* device, int serialNumber) {
  zrStartDebugSystem();
  DSP::InitIpps();
  if (device == nullptr) return zrNullPtrErr;
  return Guarded([&] {
    return instrument::OpenIntoFreeSlot<ExportPolicy>(device, [&](std::unique_ptr<Device>& opened) {
      return Device::OpenUSB(serialNumber, opened);
    });
  });
}

ZrStatus zrOpenNetworkedDevice(int* device, const char* hostAddr, const char* deviceAddr,
                               uint16_t port) {
  zrStartDebugSystem();
  DSP::InitIpps();
  // Checked before the addresses are handed on to the open, as null is not a valid C string.
  if (device == nullptr || hostAddr == nullptr || deviceAddr == nullptr) return zrNullPtrErr;
  return Guarded([&] {
    return instrument::OpenIntoFreeSlot<ExportPolicy>(device, [&](std::unique_ptr<Device>& opened) {
      return Device::OpenNetworked(hostAddr, deviceAddr, port, opened);
    });
  });
}

ZrStatus zrCloseDevice(int device) {
  return Guarded([&] { return instrument::CloseSlot<ExportPolicy>(device); });
}

ZrStatus zrPreset(int device) {
  return Guarded([&] {
    DeviceTable& table = ExportPolicy::Table();
    // Held while the slot is being emptied, so no other thread can use or reuse it halfway through
    // the preset.
    std::unique_lock lock(table.Mutex());
    std::string host;
    std::string unit;
    bool networked = false;
    // Runs with the unit's waiting fetches ended, since the device is about to be destroyed. The
    // USB and network paths part inside: USB is finished here, the network path only closes the
    // unit and leaves the reset for later.
    const ZrStatus closed = instrument::WithFetchesEnded<ExportPolicy>(device, [&](Device& d) {
      const ZrStatus aborted = d.Abort();
      // Negative values are errors and stop the preset with the device still open; positive ones
      // are warnings and let it go on.
      if (aborted < zrNoError) return aborted;
      if (!d.IsNetworked()) return instrument::PresetAndEmptySlot<ExportPolicy>(d, device, kUSBRestartPauseMs);
      networked = true;
      // The addresses are copied to the outer strings before the slot is emptied: the packet is
      // sent after the close, when d may no longer be used.
      host = d.GetNetworkedHostIP();
      unit = d.GetNetworkedDeviceIP();
      table.Take(device)->CloseDevice();
      return zrNoError;
    });
    // A USB unit is done at this point, and so is any call that failed; networked is set only
    // after a successful abort.
    if (!networked || closed < zrNoError) return closed;
    // Released before the packet and the 15 s sleep, so that other threads can go on using the
    // table meanwhile.
    lock.unlock();
    // The unit answers nothing to a reset; what can be known is whether the
    // packet left the host.
    if (!SendNetworkPresetPacket(host, unit)) return zrNetworkErr;
    instrument::SystemSleep(kNetworkRestartPauseMs);
    return zrNoError;
  });
}

ZrStatus zrPresetSerial(int serialNumber) {
  return Guarded([&] {
    // Works by serial number, without a handle. The pause follows whatever the status is, so a
    // failing call takes 3 s as well.
    const ZrStatus status = PresetUnitBySerial(serialNumber);
    instrument::SystemSleep(kUSBRestartPauseMs);
    return status;
  });
}

ZrStatus zrNetworkedSpeedTest(int device, double durationSeconds, double* bytesPerSecond) {
  return WithDevice(device, [&](Device& d) {
    if (bytesPerSecond == nullptr) return zrNullPtrErr;
    if (!zr::AllFinite({durationSeconds})) return zrInvalidParameterErr;
    return d.NetworkedSpeedTest(durationSeconds, *bytesPerSecond);
  });
}

ZrStatus zrBroadcastNetworkConfig(const char* hostAddr, const char* deviceAddr, uint16_t port,
                                  ZrBool nonVolatile) {
  if (hostAddr == nullptr || deviceAddr == nullptr) return zrNullPtrErr;
  return Guarded([&] {
    const bool sent =
        BroadcastNetworkConfigPacket(hostAddr, deviceAddr, port, nonVolatile == zrTrue);
    instrument::SystemSleep(kNetworkConfigPauseMs);
    return sent ? zrNoError : zrNetworkErr;
  });
}

// From here on the exports forward to the zrConfigNet functions. They use Guarded, not WithDevice,
// so their handle is not looked up in the device table; it is the one zrNetworkConfigOpenDevice
// gives out.
ZrStatus zrNetworkConfigGetDeviceList(int* serials, int* count) {
  return Guarded([&] { return zrConfigNetGetDeviceList(serials, count); });
}

ZrStatus zrNetworkConfigOpenDevice(int* handle, int serialNumber) {
  return Guarded([&] { return zrConfigNetOpenDevice(handle, serialNumber); });
}

ZrStatus zrNetworkConfigCloseDevice(int handle) {
  return Guarded([&] { return zrConfigNetCloseDevice(handle); });
}

ZrStatus zrNetworkConfigGetMAC(int handle, char* mac) {
  return Guarded([&] { return zrConfigNetGetMAC(handle, mac); });
}

ZrStatus zrNetworkConfigSetIP(int handle, const char* ip, ZrBool nonVolatile) {
  return Guarded([&] { return zrConfigNetSetIP(handle, ip, nonVolatile == zrTrue); });
}

ZrStatus zrNetworkConfigGetIP(int handle, char* ip) {
  return Guarded([&] { return zrConfigNetGetIP(handle, ip); });
}

ZrStatus zrNetworkConfigSetPort(int handle, int port, ZrBool nonVolatile) {
  return Guarded([&] { return zrConfigNetSetPort(handle, port, nonVolatile == zrTrue); });
}

ZrStatus zrNetworkConfigGetPort(int handle, int* port) {
  return Guarded([&] { return zrConfigNetGetPort(handle, port); });
}

}  // extern "C"
