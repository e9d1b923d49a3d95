#pragma once

// The check frame every export runs through (instrument/units/export_frame.h):
// the handle (-4), then the export's own pointer (-3) and range (-2) checks,
// then one Device method whose status is returned unchanged. No exception
// crosses the C interface: whatever the body throws becomes yqAllocationErr.

#include "instrument/units/export_frame.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/core/yq_api.h"

namespace yq {

struct ExportPolicy {
  using Status = YqStatus;
  using Device = yq::Device;
  static constexpr YqStatus kNoError = yqNoError;
  static constexpr YqStatus kAllocationFailed = yqAllocationErr;
  static constexpr YqStatus kNoDevice = yqInvalidDeviceErr;
  static constexpr YqStatus kTableFull = yqMaxDevicesConnectedErr;
  static constexpr YqStatus kUnitsWithoutAccess = yqUnitsWithoutAccess;
  static constexpr YqStatus kAborted = yqAbortedErr;  // a fetch ended from another thread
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

using instrument::exportcheck::Above;
using instrument::exportcheck::AllFinite;

}  // namespace yq
