#pragma once

// The frame of every export that takes a handle (instrument/units/export_frame.h):
// the handle check (an open device in a valid slot, else
// qraInvalidDeviceErr), then the call, with no exception crossing the C
// interface (an allocation failure is qraMemoryErr, anything else
// qraInvalidOperationErr). What an earlier open met is forgotten first: the
// status texts tell of this call. Open, close and preset are qra's own: an
// open holds its slot without holding the table while the unit opens.
//
// The output calls that wait on the unit run through WithFetch, past the
// slot's FetchGate; abort, close and preset shut it, end their waits
// (Device::InterruptFetches) and wait for them to leave before they drop
// what is queued or free the device. Such a call returns qraAbortedErr.

#include "instrument/units/export_frame.h"
#include "qra/core/api/device_table.h"
#include "qra/core/qra_api.h"

namespace qra {

struct ExportPolicy {
  using Status = QraStatus;
  using DeviceResult = int;  // Device's calls answer QraStatus values as int
  static constexpr QraStatus kAllocationFailed = qraMemoryErr;
  static constexpr QraStatus kOtherFailure = qraInvalidOperationErr;
  static constexpr QraStatus kNoDevice = qraInvalidDeviceErr;
  static constexpr QraStatus kUnitsWithoutAccess = qraUnitsWithoutAccess;
  static constexpr QraStatus kAborted = qraAbortedErr;
  static Device* Find(int handle) { return DeviceAt(handle); }
  static instrument::FetchGate* Gate(int handle) { return Devices().Gate(handle); }
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};
inline constexpr instrument::DeviceExport<ExportPolicy> WithDevice{};
inline constexpr instrument::ListingExport<ExportPolicy> GuardedListing{};
inline constexpr instrument::FetchExport<ExportPolicy> WithFetch{};
inline constexpr instrument::AbortExport<ExportPolicy> AbortingFetches{};

}  // namespace qra
