#pragma once

// Times every library call of a soak on a thread of its own. A call that runs
// past its bound has hung: the watchdog prints the call, how long it has run,
// the fault that preceded it and the seed, then aborts the program, so that a
// hang never stalls the run that started it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace soak {

class Watchdog {
 public:
  Watchdog(std::string family, std::uint64_t seed);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A call starts (`call` must outlive it) and must end within `bound`.
  void Enter(const char* call, std::chrono::milliseconds bound);
  void Leave();
  // What the report of a hang names as the fault before it.
  void SetLastFault(std::string fault);

 private:
  void Watch();
  [[noreturn]] void ReportHang(std::chrono::steady_clock::duration running);

  const std::string family_;
  const std::uint64_t seed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  const char* call_ = nullptr;  // null between calls
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds bound_{0};
  std::string lastFault_ = "none";
  std::thread thread_;
};

}  // namespace soak
