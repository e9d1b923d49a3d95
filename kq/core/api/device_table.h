#pragma once

// The process-wide table of the 8 kq device numbers: a Device per number and,
// beside it, the settings record the configuration exports edit and kqInitiate
// copies into the device. Built at first use and never torn down: devices
// still open when the process exits stay open until it ends.
//
// The export sources in this folder are compiled into both builds of the
// library, each over its own device: TableBuild names which, and the build
// chooses the table_build.h that defines it (kq/core/api/table_build/ or
// kq/arm/core/api/table_build/).
//
// Open, close and preset hold TableMutex() while they look for a free number,
// check the unit is not open already and open or close it. The other exports
// take no lock: one device number is used by one thread at a time, but for
// the one overlap allowed: abort, close or preset from another thread while
// a fetch of the number waits. The fetches pass through the number's
// instrument::FetchGate (WithFetch, kq_api_frame.h); abort, close and preset shut it, end the
// fetch's waits and wait for it to leave before they free its engine.

#include <array>
#include <mutex>

#include "instrument/units/fetch_gate.h"
#include "kq/core/settings/settings.h"
// The build's own TableBuild: each build's exports find theirs on their
// include path (core/api/table_build/ of kq, or of kq/arm).
#include "table_build.h"

namespace kq {

using TableDevice = TableBuild::Device;
inline constexpr bool kOpenFindsTheSerial = TableBuild::kOpenFindsTheSerial;

constexpr int kSlots = 8;

// The table: a device, a settings record and a fetch gate per number, and
// the mutex that open, close and preset hold.
struct DeviceTable {
  std::mutex mutex;
  std::array<kq::Settings, kSlots> settings;
  std::array<TableDevice, kSlots> devices;
  std::array<instrument::FetchGate, kSlots> gates;
};

// The table itself, created at first use and never destroyed.
DeviceTable& Devices();

// The parts of number `index`, which is 0..kSlots-1.
TableDevice& DeviceAt(int index);
kq::Settings& SettingsAt(int index);
instrument::FetchGate& GateAt(int index);
std::mutex& TableMutex();

// The number as an unsigned value beyond the table (negative numbers too).
inline bool OutsideTable(int device) { return static_cast<unsigned>(device) >= static_cast<unsigned>(kSlots); }

// Attached analyzers that no process has open: up to kSlots serial numbers
// into `serials`; returns how many.
int ListUnits(int* serials);

}  // namespace kq
