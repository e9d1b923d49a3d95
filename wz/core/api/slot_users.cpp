/*
 * Carries a close through its steps: BeginClose sets the mark, AwaitNoUsers polls the count down
 * to zero, EndClose clears the mark.
 */
#include "wz/core/api/slot_users.h"

#include "instrument/base/system_time.h"

namespace wz {
namespace {

// Calls leave within milliseconds, an aborted fetch within about a second.
constexpr int kPollMs = 1;

constinit SlotUsers g_users;

}  // namespace

SlotUsers& Users() { return g_users; }

bool SlotUsers::Closing(int handle) const {
  const Slot* slot = At(handle);
  return slot != nullptr && slot->closing.load();
}

void SlotUsers::BeginClose(int handle) {
  if (Slot* slot = At(handle)) slot->closing.store(true);
}

bool SlotUsers::InUse(int handle) const {
  const Slot* slot = At(handle);
  return slot != nullptr && slot->users.load() > 0;
}

// Adds up the sleeps requested, not elapsed time, so the real wait can exceed `bound`. A zero
// bound checks once without sleeping; a number beyond the table gives true.
bool SlotUsers::AwaitNoUsers(int handle, std::chrono::milliseconds bound) const {
  for (auto waited = std::chrono::milliseconds(0); InUse(handle); waited += std::chrono::milliseconds(kPollMs)) {
    if (waited >= bound) return false;
    instrument::SystemSleep(kPollMs);
  }
  return true;
}

void SlotUsers::EndClose(int handle) {
  if (Slot* slot = At(handle)) slot->closing.store(false);
}

}  // namespace wz
