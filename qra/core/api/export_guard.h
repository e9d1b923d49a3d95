#pragma once

// The frame of every export that takes a handle (instrument/units/export_frame.h):
// the handle check (an open device in a valid slot, else
// qraInvalidDeviceErr), then the call, with no exception crossing the C
// interface (an allocation failure is qraMemoryErr, anything else
// qraInvalidOperationErr). What an earlier open met is forgotten first: the
// status texts tell of this call. Open, close and preset are qra's own: an
// open holds its slot without holding the table while the unit opens.

#include "instrument/units/export_frame.h"
#include "qra/core/api/handle_slots.h"
#include "qra/core/qra_api.h"

namespace qra {

struct ExportPolicy {
  using Status = QraStatus;
  using DeviceResult = int;  // Device's calls answer QraStatus values as int
  static constexpr QraStatus kAllocationFailed = qraMemoryErr;
  static constexpr QraStatus kOtherFailure = qraInvalidOperationErr;
  static constexpr QraStatus kNoDevice = qraInvalidDeviceErr;
  static constexpr QraStatus kUnitsWithoutAccess = qraUnitsWithoutAccess;
  static Device* Find(int handle) { return OpenDevice(handle); }
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};
inline constexpr instrument::DeviceExport<ExportPolicy> WithDevice{};
inline constexpr instrument::ListingExport<ExportPolicy> GuardedListing{};

}  // namespace qra
