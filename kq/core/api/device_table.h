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
// take no lock: one device number is used by one thread at a time.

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
std::mutex& TableMutex();

// The number as an unsigned value beyond the table (negative numbers too).
inline bool OutsideTable(int device) { return static_cast<unsigned>(device) >= static_cast<unsigned>(kSlots); }

// Runs body() and returns its status: no exception crosses the interface
// (instrument/units/export_frame.h). Only a failed allocation throws inside
// the library (vt_exception for its aligned buffers, the standard library's
// for memory and threads): it becomes kqUnknownErr. The rest of kq's frame is
// its own: its slots hold a device whether open or not, and a number outside
// the table (-2) is told apart from a closed one (-3).
struct ExportPolicy {
  using Status = kqStatus;
  static constexpr kqStatus kAllocationFailed = kqUnknownErr;
};

inline constexpr instrument::GuardedExport<ExportPolicy> Guarded{};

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
