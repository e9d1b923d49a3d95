#pragma once

// Hands a simulated unit's committed data to the bus either at once (the
// default: tests need not wait for the instrument) or at the instrument's own
// rate: a unit of data becomes available only after its samples would have
// been digitised, counted from when the previous unit became available or,
// when the pipe had run dry, from its submission.
//
// Paced units leave from a thread of the pacer's own, which the destructor
// stops and joins; whatever is still pending then is dropped, as is whatever
// Drop finds. A unit due the moment it is submitted (one that took no
// instrument time, on a pipe run dry) leaves from Submit itself, behind any
// that are overdue: a real unit's answer is there at once, however long a
// busy machine leaves the pacer's thread waiting. Every member may be called
// from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace sim::yq {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  // Delivers one unit, on the pacer's thread or on the caller's in Submit and
  // DeliverDue; called with the pacer's lock held, so a Drop that returns has
  // no delivery running behind it.
  using Deliver = std::function<void(std::span<const std::uint8_t>)>;

  explicit Pacer(Deliver deliver);
  ~Pacer();
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // Takes effect for units submitted from now on; units already pending keep
  // their times. `slowdown` stretches the instrument's time by that factor
  // (at least 1), so that a test can watch a continuous stream that a host
  // slowed down by a sanitizer still takes whole.
  void SetPaced(bool paced, int slowdown = 1);
  bool Paced() const;

  // `bytes` took `duration` of instrument time to form.
  void Submit(std::span<const std::uint8_t> bytes, Clock::duration duration);

  // Hands on, in order and on the calling thread, the pending units that are
  // due by now: a host that asks for data finds what is due there, however
  // long a busy machine leaves the pacer's thread waiting.
  void DeliverDue();

  // Forgets the pending units (the unit restarted and lost them).
  void Drop();

 private:
  struct Pending {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  // Hands on, in order, the pending units due by `now`. Caller holds mutex_.
  void DeliverDueBy(Clock::time_point now);
  void Run();

  const Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool paced_ = false;        // guarded by mutex_
  int slowdown_ = 1;          // guarded by mutex_
  bool stopping_ = false;     // guarded by mutex_
  Clock::time_point pipeFree_;  // guarded by mutex_: when the last unit became available
  std::deque<Pending> pending_;  // guarded by mutex_
  std::thread thread_;           // started with the first unit that has to wait
};

}  // namespace sim::yq
