#include "sim/yq/pacer.h"

#include <algorithm>
#include <utility>

namespace sim::yq {

Pacer::Pacer(Deliver deliver) : deliver_(std::move(deliver)) {}

Pacer::~Pacer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Pacer::SetPaced(bool paced, int slowdown) {
  std::lock_guard lock(mutex_);
  paced_ = paced;
  slowdown_ = std::max(slowdown, 1);
}

bool Pacer::Paced() const {
  std::lock_guard lock(mutex_);
  return paced_;
}

void Pacer::Submit(std::span<const std::uint8_t> bytes, Clock::duration duration) {
  std::unique_lock lock(mutex_);
  // An instant unit behind paced ones waits its turn.
  const Clock::time_point now = Clock::now();
  const Clock::time_point due = paced_ ? std::max(now, pipeFree_) + duration * slowdown_ : now;
  pipeFree_ = due;
  // A unit due at once (an aux answer on a pipe run dry) leaves here, behind
  // whatever is overdue. Left to the thread, it would arrive whenever a busy
  // machine next ran that thread: a host that gave up on it after 100 ms would
  // take it as the answer to its next fetch, out of step from then on.
  DeliverDueBy(now);
  if (pending_.empty() && due <= now) {
    deliver_(bytes);
    return;
  }
  pending_.push_back({due, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  lock.unlock();
  changed_.notify_all();
}

void Pacer::Drop() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  pipeFree_ = {};
}

void Pacer::DeliverDue() {
  std::lock_guard lock(mutex_);
  DeliverDueBy(Clock::now());
}

void Pacer::DeliverDueBy(Clock::time_point now) {
  while (!pending_.empty() && pending_.front().due <= now) {
    deliver_(pending_.front().bytes);
    pending_.pop_front();
  }
}

void Pacer::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point due = pending_.front().due;
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    DeliverDueBy(Clock::now());
  }
}

}  // namespace sim::yq
