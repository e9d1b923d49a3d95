#pragma once

// The process-wide table of open devices of one library: a fixed number of
// slots, the slot index being the device handle of its exports (16 in the zr
// library, 9 in the yq library). A slot owns its device from a successful
// open until close or preset empties it.
//
// Open, close and preset hold Mutex() while they look for a free slot and
// fill or empty it, so that two threads opening at once cannot take the same
// slot or leak a device. The other exports look a device up with At()
// without the lock; using one device from two threads, or closing it while
// another thread still uses it, is not supported (the public headers say so),
// with one exception: each slot has a FetchGate, through which a blocking
// fetch passes and which an abort, close or preset shuts, so that these may
// come from another thread while the fetch waits (export_frame.h).
//
// Each library keeps one instance with static storage; its constructor is
// constexpr, so the table is ready before any static initialiser runs. Its
// destructor is trivial, so the process's exit never runs one: devices still
// open at exit are left to it, whatever thread exits and whatever call another
// thread is still making on them.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

#include "instrument/units/fetch_gate.h"
#include "platform/assert/always_assert.h"

namespace instrument {

template <typename Device, int kSlots>
class DeviceSlots {
 public:
  static constexpr int kCount = kSlots;

  constexpr DeviceSlots() = default;
  ~DeviceSlots() = default;
  DeviceSlots(const DeviceSlots&) = delete;
  DeviceSlots& operator=(const DeviceSlots&) = delete;

  // The device of slot `handle`; null when the handle, taken unsigned (so
  // negative handles too), is beyond the table or the slot is empty.
  Device* At(int handle) const {
    const auto index = static_cast<unsigned>(handle);
    if (index >= static_cast<unsigned>(kSlots)) return nullptr;
    return slots_[index].load(std::memory_order_acquire);
  }

  std::mutex& Mutex() { return mutex_; }

  // The gate of slot `handle`, empty or not; null beyond the table. It
  // outlives every device the slot holds.
  FetchGate* Gate(int handle) {
    const auto index = static_cast<unsigned>(handle);
    if (index >= static_cast<unsigned>(kSlots)) return nullptr;
    return &gates_[index];
  }

  // The following require Mutex() to be held.

  // Lowest empty slot, or -1 when every slot holds a device.
  int LowestFree() const {
    for (int i = 0; i < kSlots; ++i) {
      if (slots_[static_cast<size_t>(i)].load(std::memory_order_relaxed) == nullptr) return i;
    }
    return -1;
  }
  // Puts `device` into the empty slot `slot`.
  void Fill(int slot, std::unique_ptr<Device> device) {
    ALWAYS_ASSERT("device_slots", slot >= 0 && slot < kSlots);
    ALWAYS_ASSERT("device_slots", slots_[static_cast<size_t>(slot)].load() == nullptr);
    slots_[static_cast<size_t>(slot)].store(device.release(), std::memory_order_release);
  }
  // Empties slot `slot` and hands its device (null when empty) to the caller.
  std::unique_ptr<Device> Take(int slot) {
    ALWAYS_ASSERT("device_slots", slot >= 0 && slot < kSlots);
    return std::unique_ptr<Device>(slots_[static_cast<size_t>(slot)].exchange(nullptr));
  }

 private:
  std::mutex mutex_;
  // Written under mutex_, read without it by every export: atomic so that a
  // lookup racing an open of another slot is well defined.
  std::array<std::atomic<Device*>, kSlots> slots_{};
  std::array<FetchGate, kSlots> gates_{};
};

static_assert(std::is_trivially_destructible_v<DeviceSlots<int, 1>>,
              "a table destroyed at exit would destroy devices still in use");

}  // namespace instrument
