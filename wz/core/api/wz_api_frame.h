#pragma once

// The check frame every wz export runs through (instrument/units/export_frame.h):
// the device number, then the export's own checks, then the device. No
// exception crosses the C interface: running out of memory or threads
// becomes wzAllocationLimitErr.
//
// Every call that reaches a device counts in at its number's gate
// (instrument/units/fetch_gate.h) for as long as it runs, so that a close
// from another thread frees nothing a call still uses: the close turns the
// calls that come after it away as if the number were free (-1), ends a
// fetch that waits and waits for every call to leave. The fetches pass as
// fetches: one that an abort or close ended gives wzAbortedErr.

#include <chrono>

#include "instrument/units/export_frame.h"
#include "wz/core/api/device_table.h"
#include "wz/core/device/wz_device.h"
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
  static constexpr wzStatus kAborted = wzAbortedErr;
  static constexpr bool kCloseWaitsForEveryCall = true;
  // An aborted fetch leaves within about a second, other calls within
  // milliseconds: past this an abort or close gives up, the device as it was.
  static constexpr std::chrono::milliseconds kDrainBound{10000};
  static constexpr wzStatus kCallsStillInside = wzDeviceNotIdleErr;
  static DeviceTable& Table() { return Devices(); }
  // A number's settings record goes with its device; the device's destructor
  // stops the acquisition and releases the unit.
  static void EmptySlot(int handle) {
    Devices().Take(handle);
    SlotSettings().Take(handle);
  }
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};
inline constexpr instrument::CountedDeviceExport<ExportPolicy> WithDevice{};
inline constexpr instrument::FetchExport<ExportPolicy> WithFetch{};
inline constexpr instrument::AbortExport<ExportPolicy> AbortingFetches{};
inline constexpr instrument::ListingExport<ExportPolicy> GuardedListing{};

}  // namespace wz
