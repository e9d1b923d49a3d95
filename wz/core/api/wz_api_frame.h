#pragma once

// The check frame every wz export runs through (instrument/units/export_frame.h):
// the device number, then the export's own checks, then the device. No
// exception crosses the C interface: running out of memory or threads
// becomes wzAllocationLimitErr.

#include <utility>

#include "instrument/units/export_frame.h"
#include "wz/core/api/device_table.h"
#include "wz/core/api/slot_users.h"
#include "wz/core/device/device.h"
#include "wz/core/wz_api.h"

namespace wz {

struct ExportPolicy {
  using Status = wzStatus;
  using Device = wz::Device;
  static constexpr wzStatus kNoError = wzNoError;
  static constexpr wzStatus kAllocationFailed = wzAllocationLimitErr;
  static constexpr wzStatus kNoDevice = wzDeviceNotOpenErr;
  static constexpr wzStatus kTableFull = wzDeviceNotOpenErr;
  static constexpr wzStatus kUnitsWithoutAccess = wzUnitsWithoutAccess;
  static DeviceTable& Table() { return Devices(); }
  // A number being closed is found empty.
  static wz::Device* Find(int handle) { return Users().Closing(handle) ? nullptr : Devices().At(handle); }
  // A number's settings record goes with its device; the device's destructor
  // stops the acquisition and releases the unit.
  static void EmptySlot(int handle) {
    Devices().Take(handle);
    SlotSettings().Take(handle);
  }
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};
// The device export, counted in for the number's close to wait for.
struct DeviceCall {
  template <typename Body>
  wzStatus operator()(int handle, Body&& body) const noexcept {
    const SlotUsers::Use use(Users(), handle);
    return instrument::DeviceExport<ExportPolicy>{}(handle, std::forward<Body>(body));
  }
};

inline constexpr DeviceCall WithDevice{};
inline constexpr instrument::ListingExport<ExportPolicy> GuardedListing{};

}  // namespace wz
