#pragma once

// The eight device slots behind the handles.
//
// Threads: the slot entries are guarded by the table's mutex, so two
// clients opening at once get different slots; calls on one handle must
// not overlap (the device's repeat thread is always joined before the
// handle changes), but for an abort, close or preset while an output call
// waits: those pass through the slot's FetchGate
// (instrument/units/fetch_gate.h), which outlives every device of the slot.
// The table is never destroyed: a process that exits with units open leaves
// them, their repeats and their threads to the exit, whatever thread exits
// and whatever call another thread is still making on them.

#include <memory>
#include <mutex>

#include "instrument/units/fetch_gate.h"
#include "qra/core/device/qra_device.h"

namespace qra {

constexpr int kMaxDevices = 8;

class DeviceTable {
 public:
  // The open device behind `handle` (compared as unsigned), or null.
  Device* Get(int handle);
  // The gate of slot `handle`, open or not; null beyond the table.
  instrument::FetchGate* Gate(int handle) {
    return static_cast<unsigned>(handle) < kMaxDevices ? &slots_[handle].gate : nullptr;
  }
  // Holds the lowest free slot for a device being opened: its index, or -1
  // when all eight are taken.
  int Reserve();
  // Puts `device` (null: none, the slot is free again) into a reserved or
  // occupied slot; a device it replaces is closed and destroyed.
  void Place(int handle, std::unique_ptr<Device> device);

 private:
  struct Slot {
    std::unique_ptr<Device> device;
    bool reserved = false;  // an open in progress holds it
    instrument::FetchGate gate;
  };
  DeviceTable() = default;
  friend DeviceTable& Devices();

  std::mutex mutex_;  // guards device and reserved of every slot
  Slot slots_[kMaxDevices];
};

// The table itself, created once and never destroyed.
DeviceTable& Devices();

// The handle check of every export: the open device, or null.
inline Device* DeviceAt(int handle) { return Devices().Get(handle); }

}  // namespace qra
