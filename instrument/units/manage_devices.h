#pragma once

// The process-wide set of units this process has open, so that discovery does
// not offer a unit twice and a unit is never opened by two transports at once.
// Generic over the key that names a unit: the zr, yq and qra libraries record
// serial numbers, the wz library positions in the libusb device list. Each
// library compiles its own copy, so each has its own set.
//
// Thread-safe: one mutex per key type guards the set, so opens, closes and
// listings on different threads see each other's changes whole.

#include <mutex>
#include <set>

namespace instrument {

template <typename Key>
class ManageDevicesOf {
 public:
  ManageDevicesOf() = delete;

  // Records `key` as open. False when it already was: the unit belongs to
  // another transport of this process and must not be touched.
  static bool Open(const Key& key) {
    std::lock_guard lock(Shared().mutex);
    return Shared().openDeviceList.insert(key).second;
  }

  // Forgets `key`; nothing when it is not recorded.
  static void Close(const Key& key) {
    std::lock_guard lock(Shared().mutex);
    Shared().openDeviceList.erase(key);
  }

  static bool IsOpen(const Key& key) {
    std::lock_guard lock(Shared().mutex);
    return Shared().openDeviceList.contains(key);
  }

 private:
  struct State {
    std::mutex mutex;
    std::set<Key> openDeviceList;  // guarded by mutex
  };
  // Built on first use, so that static initialisers of other sources may
  // already consult it, and never destroyed: a device still open when the
  // process exits (a table with static storage, a call on another thread)
  // forgets its unit here at any point of the exit.
  static State& Shared() {
    static State* const state = new State;
    return *state;
  }
};

// The set of open serial numbers.
using ManageDevices = ManageDevicesOf<int>;

}  // namespace instrument
