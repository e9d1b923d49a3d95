#pragma once

// The check frame every export runs through (instrument/units/export_frame.h):
// the handle, then the export's own pointer and range checks, then one
// Device method whose status is returned unchanged. No exception crosses
// the C interface: whatever the body throws becomes zrAllocationErr.

#include "instrument/units/export_frame.h"
#include "zr/core/api/device_table.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/zr_api.h"

namespace zr {

struct ExportPolicy {
  using Status = ZrStatus;
  using Device = zr::Device;
  static constexpr ZrStatus kNoError = zrNoError;
  static constexpr ZrStatus kAllocationFailed = zrAllocationErr;
  static constexpr ZrStatus kNoDevice = zrInvalidDeviceErr;  // -3 for a bad handle or an empty slot
  static constexpr ZrStatus kTableFull = zrMaxDevicesConnectedErr;
  static constexpr ZrStatus kUnitsWithoutAccess = zrUnitsWithoutAccess;
  static constexpr ZrStatus kAborted = zrAbortedErr;  // a fetch ended from another thread
  static DeviceTable& Table() { return Devices(); }
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};
inline constexpr instrument::DeviceExport<ExportPolicy> WithDevice{};
inline constexpr instrument::ListingExport<ExportPolicy> GuardedListing{};
// The exports that may wait on the unit (the fetches) run through WithFetch;
// the abort through AbortingFetches, which ends them first and waits for them
// to leave (instrument::FetchGate).
inline constexpr instrument::FetchExport<ExportPolicy> WithFetch{};
inline constexpr instrument::AbortExport<ExportPolicy> AbortingFetches{};

// As WithDevice (or the frame given, WithFetch for the capture wait), for the
// exports that need segmented-capture hardware: a unit without it answers -3
// like a missing one.
template <typename Body, typename Frame = decltype(WithDevice)>
ZrStatus WithSegmentedDevice(int handle, Body&& body, const Frame& frame = WithDevice) noexcept {
  return frame(handle, [&](Device& device) -> ZrStatus {
    if (!device.HasSegmentedIQCapability()) return zrInvalidDeviceErr;
    return body(device);
  });
}

// Writes an optional output of an export: a null pointer skips it.
template <typename T>
void WriteResultIfGiven(T* out, T value) {
  if (out != nullptr) *out = value;
}

using instrument::exportcheck::Above;
using instrument::exportcheck::AllFinite;

}  // namespace zr
