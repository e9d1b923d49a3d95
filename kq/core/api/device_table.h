#pragma once

// The process-wide table of the 8 kq device numbers: a Device per number and,
// beside it, the settings record the configuration exports edit and kqInitiate
// copies into the device. Built at first use and never torn down: devices
// still open when the process exits stay open until it ends.
//
// The export sources in this folder are compiled into both builds of the
// library, each over its own device: TableBuild names which (KqTableBuild, or
// the ARM build's ArmTableBuild where that build's targets define
// KQ_ARM_BUILD).
//
// Open, close and preset hold TableMutex() while they look for a free number,
// check the unit is not open already and open or close it. The other exports
// take no lock: one device number is used by one thread at a time, but for
// the one overlap allowed: abort, close or preset from another thread while
// a fetch of the number waits. The fetches pass through the number's
// instrument::FetchGate (WithFetch); abort, close and preset shut it, end the
// fetch's waits and wait for it to leave before they free its engine.

#include <mutex>
#include <utility>

#include "kq/core/settings/settings.h"
#include "instrument/units/export_frame.h"
#if defined(KQ_ARM_BUILD)
#include "kq/arm/core/api/arm_table_build.h"
#else
#include "kq/core/api/kq_table_build.h"
#endif

namespace kq {

#if defined(KQ_ARM_BUILD)
using TableBuild = kqarm::ArmTableBuild;
#else
using TableBuild = KqTableBuild;
#endif
using TableDevice = TableBuild::Device;
inline constexpr bool kOpenFindsTheSerial = TableBuild::kOpenFindsTheSerial;

constexpr int kSlots = 8;

// index is 0..kSlots-1.
TableDevice& DeviceAt(int index);
kq::Settings& SettingsAt(int index);
instrument::FetchGate& GateAt(int index);
std::mutex& TableMutex();

// The number as an unsigned value beyond the table (negative numbers too).
inline bool OutsideTable(int device) { return static_cast<unsigned>(device) >= static_cast<unsigned>(kSlots); }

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

// Attached analyzers that no process has open: up to kSlots serial numbers
// into `serials`; returns how many.
int ListUnits(int* serials);

// True when every pointer is non-null.
template <typename... Pointers>
bool AllPresent(const Pointers*... pointers) {
  return ((pointers != nullptr) && ...);
}

}  // namespace kq
