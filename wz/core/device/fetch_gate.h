#pragma once

// The one overlap a device allows: the client's abort, from another thread,
// while a fetch waits on the unit. The fetch runs inside the gate; the
// abort marks the gate, wakes what the fetch waits on, then waits until the
// fetch has left before it takes the acquisition down, so that nothing the
// fetch uses changes or goes under it. A fetch that was running when the
// abort came, or that starts while one is under way, gives wzAbortedErr:
// whatever it read belongs to an acquisition the client has ended.

#include <atomic>
#include <chrono>
#include <mutex>

#include "wz/core/wz_api.h"

namespace wz {

class FetchGate {
 public:
  template <typename Fetch>
  wzStatus Run(Fetch&& fetch) {
    std::lock_guard inside(mutex_);
    if (aborting_.load()) return wzAbortedErr;
    const wzStatus status = fetch();
    return aborting_.load() ? wzAbortedErr : status;
  }

  // What a fetch's waits on the unit test, besides their own ends.
  const std::atomic<bool>& Aborting() const { return aborting_; }

  // The abort's side: marks the gate, then, once the waits are woken, holds
  // it empty. The lock does not own the gate when a fetch has not left
  // within `bound`; the mark then stays, so that the fetch still reports
  // the abort when it does leave.
  void MarkAborting() { aborting_.store(true); }
  std::unique_lock<std::timed_mutex> AwaitNoFetch(std::chrono::milliseconds bound) {
    return std::unique_lock(mutex_, bound);
  }
  // With the gate held, or on the fetching thread itself.
  void ClearAborting() { aborting_.store(false); }

 private:
  std::timed_mutex mutex_;
  std::atomic<bool> aborting_{false};
};

}  // namespace wz
