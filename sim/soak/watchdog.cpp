/*
 * Watches one call at a time from a second thread, which sleeps until a call is entered and then
 * until its deadline. The call, its start, its bound and the last fault are shared with the
 * calling thread under one mutex.
 */
#include "sim/soak/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The thread starts in the initializer list and reads the other members at once, so thread_ has to
// stay the last member declared.
Watchdog::Watchdog(std::string family, std::uint64_t seed)
    : family_(std::move(family)), seed_(seed), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  {
    // Setting the flag under the lock keeps the watcher from missing it between its test and its
    // wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::Enter(const char* call, std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(mutex_);
    call_ = call;
    bound_ = bound;
    started_ = Clock::now();
  }
  changed_.notify_all();
}

// No wake-up is needed: at the old deadline the watcher finds no call, or a different one, and
// waits again.
void Watchdog::Leave() {
  std::lock_guard lock(mutex_);
  call_ = nullptr;
}

void Watchdog::SetLastFault(std::string fault) {
  std::lock_guard lock(mutex_);
  lastFault_ = std::move(fault);
}

void Watchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (call_ == nullptr) {
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point deadline = started_ + bound_;
    // The name alone does not identify a call, as the same one may run again; the start time tells
    // the two apart.
    const char* watched = call_;
    const Clock::time_point start = started_;
    changed_.wait_until(lock, deadline);
    // Still the same call, and past its bound.
    if (!stopping_ && call_ == watched && started_ == start && Clock::now() >= deadline) {
      // The mutex is still held here, so the call and fault being printed cannot change.
      ReportHang(Clock::now() - started_);
    }
  }
}

void Watchdog::ReportHang(Clock::duration running) {
  std::fprintf(stderr,
               "soak %s: HANG: %s still running after %.1f s (bound %.1f s); fault before it: %s; "
               "replay with --seed %llu\n",
               family_.c_str(), call_, std::chrono::duration<double>(running).count(),
               std::chrono::duration<double>(bound_).count(), lastFault_.c_str(),
               static_cast<unsigned long long>(seed_));
  std::fflush(stderr);
  std::abort();
}

}  // namespace soak
