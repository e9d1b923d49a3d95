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
#include <condition_variable>
#include <mutex>

#include "wz/core/wz_api.h"

namespace wz {

class FetchGate {
 public:
  template <typename Fetch>
  wzStatus Run(Fetch&& fetch) {
    {
      std::lock_guard lock(mutex_);
      if (aborting_.load()) return wzAbortedErr;
      fetching_ = true;
    }
    const wzStatus status = fetch();
    wzStatus result;
    {
      // Told under the lock: the abort clears its mark only after the fetch
      // has left.
      std::lock_guard lock(mutex_);
      fetching_ = false;
      result = aborting_.load() ? wzAbortedErr : status;
    }
    left_.notify_all();
    return result;
  }

  // Whether a fetch is inside: from here on an abort ends it as aborted.
  bool FetchInside() const {
    std::lock_guard lock(mutex_);
    return fetching_;
  }

  // What a fetch's waits on the unit test, besides their own ends.
  const std::atomic<bool>& Aborting() const { return aborting_; }

  // The abort's side. Marked, the gate turns new fetches away; once the
  // waits are woken, AwaitNoFetch waits (at most `bound`) for a running one
  // to leave. When it has not, the mark stays, so that the fetch still
  // reports the abort when it does leave.
  void MarkAborting() { aborting_.store(true); }
  bool AwaitNoFetch(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return left_.wait_for(lock, bound, [this] { return !fetching_; });
  }
  // Once the acquisition is down, or on the fetching thread itself.
  void ClearAborting() { aborting_.store(false); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  bool fetching_ = false;  // guarded by mutex_
  std::atomic<bool> aborting_{false};
};

}  // namespace wz
