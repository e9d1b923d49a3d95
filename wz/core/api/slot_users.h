#pragma once

// The calls inside each device number, so that a close from another thread
// frees nothing a call still uses. Every export that reaches a device counts
// itself in for as long as it runs (Use); a close marks the number as
// closing, which turns calls that arrive after it away as if the number were
// free, and waits until the calls already in have left. The count is taken
// before the mark is read and the mark set before the count is read (both
// sequentially consistent), so that a call either sees the mark or is seen
// by the close.

#include <array>
#include <atomic>
#include <chrono>

#include "wz/core/api/device_table.h"

namespace wz {

class SlotUsers {
 public:
  class Use {
   public:
    Use(SlotUsers& users, int handle) : count_(users.CountOf(handle)) {
      if (count_ != nullptr) count_->fetch_add(1);
    }
    ~Use() {
      if (count_ != nullptr) count_->fetch_sub(1);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    std::atomic<int>* count_;
  };

  constexpr SlotUsers() = default;

  bool Closing(int handle) const;
  // The close's side, the device table's mutex held: at most one close of a
  // number at a time.
  void BeginClose(int handle);
  bool InUse(int handle) const;
  // False when calls were still in after `bound`.
  bool AwaitNoUsers(int handle, std::chrono::milliseconds bound) const;
  void EndClose(int handle);

 private:
  struct Slot {
    std::atomic<int> users{0};
    std::atomic<bool> closing{false};
  };
  // Null for a number beyond the table.
  std::atomic<int>* CountOf(int handle) {
    Slot* slot = At(handle);
    return slot != nullptr ? &slot->users : nullptr;
  }
  Slot* At(int handle) {
    const auto index = static_cast<unsigned>(handle);
    return index < slots_.size() ? &slots_[index] : nullptr;
  }
  const Slot* At(int handle) const { return const_cast<SlotUsers*>(this)->At(handle); }

  std::array<Slot, kMaxDevices> slots_{};
};

SlotUsers& Users();

}  // namespace wz
