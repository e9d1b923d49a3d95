#include "instrument/base/wake_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace instrument {

// A private futex: the word is never shared with another process. The word
// is the atomic's own storage (std::atomic<uint32_t> is lock-free, of the
// word's size and alignment).
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void WakeSignal::SleepWhileAsleep() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, kAsleep, nullptr, nullptr, 0);
}

void WakeSignal::WakeWaiter() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace instrument
