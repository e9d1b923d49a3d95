#pragma once

// The frame every kq export runs through (instrument/units/export_frame.h):
// the number, then the export's own pointer and range checks, then one
// device call whose status is returned unchanged. The fetches and the calls
// that end them pass through the number's gate (WithFetch, WithFetchesEnded).

#include <utility>

#include "instrument/units/export_frame.h"
#include "kq/core/api/device_table.h"

namespace kq {

// The table as the shared fetch frame reads it (instrument::FetchExport,
// WithFetchesEnded): a number's gate, and its device while it is open.
struct FetchSlots {
  static instrument::FetchGate* Gate(int device) { return OutsideTable(device) ? nullptr : &GateAt(device); }
  static TableDevice* At(int device) {
    if (OutsideTable(device)) return nullptr;
    TableDevice& slot = DeviceAt(device);
    return slot.IsOpen() ? &slot : nullptr;
  }
};

// The frame of every export (instrument/units/export_frame.h). The fetches
// and the calls that end them use its slots too (FetchSlots): a closed
// number is the frame's missing device (-3), and their callers tell a number
// outside the table (-2) first.
struct ExportPolicy {
  using Status = kqStatus;
  using Device = TableDevice;
  static constexpr kqStatus kNoError = kqNoError;
  static constexpr kqStatus kAllocationFailed = kqUnknownErr;
  static constexpr kqStatus kNoDevice = kqDeviceNotOpenErr;
  static constexpr kqStatus kAborted = kqAbortedErr;
  static FetchSlots Table() { return {}; }
};

// Runs body() and returns its status: no exception crosses the interface
// (instrument/units/export_frame.h). Only a failed allocation throws inside
// the library (vt_exception for its aligned buffers, the standard library's
// for memory and threads): it becomes kqUnknownErr. The rest of kq's frame is
// its own: its slots hold a device whether open or not, and a number outside
// the table (-2) is told apart from a closed one (-3).
inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};

// As WithOpenDevice, for a fetch: body(device) runs inside the number's gate,
// and a fetch that an abort, close or preset ended, or that came while one
// ran, returns kqAbortedErr.
template <typename Body>
kqStatus WithFetch(int device, Body&& body) noexcept {
  if (OutsideTable(device)) return kqInvalidDeviceErr;
  return instrument::FetchExport<ExportPolicy>{}(device, std::forward<Body>(body));
}

// Runs body(device) on the open device with the number's gate shut, once a
// fetch under way has ended its wait and left: body may free what the fetch
// used. Not guarded: the caller's export is.
template <typename Body>
kqStatus WithFetchesEnded(int device, Body&& body) {
  if (OutsideTable(device)) return kqInvalidDeviceErr;
  return instrument::WithFetchesEnded<ExportPolicy>(device, std::forward<Body>(body));
}

// The common checks of an export that names a device, in their order (-2 the
// number outside the table, -3 its slot not open), then body(device, settings)
// with the slot's device and settings record, under Guarded.
template <typename Body>
kqStatus WithOpenDevice(int device, Body&& body) noexcept {
  return Guarded([&]() -> kqStatus {
    if (OutsideTable(device)) return kqInvalidDeviceErr;
    TableDevice& slot = DeviceAt(device);
    if (!slot.IsOpen()) return kqDeviceNotOpenErr;
    return body(slot, SettingsAt(device));
  });
}

// True when every pointer is non-null.
template <typename... Pointers>
bool AllPresent(const Pointers*... pointers) {
  return ((pointers != nullptr) && ...);
}

}  // namespace kq
