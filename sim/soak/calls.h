#pragma once

// The one way a soak driver calls its library: each call is timed by the
// watchdog against its bound and counted in the report.

#include <chrono>
#include <utility>

#include "sim/soak/report.h"
#include "sim/soak/watchdog.h"

namespace soak {

// How long a call may take before it counts as hung: far beyond any wait the
// libraries document (transfer time-outs of a second or two, restarts on the
// fake clock), so that a slow sanitizer build on a loaded machine never trips
// it, yet a call that waits for ever ends the run within two minutes. A
// fetch may take as long as an open: a kq stream whose data stopped waits out
// its read budget in fake milliseconds that each yield the core, which took
// 33 s of real time in the sanitizer build on a machine loaded six times over.
enum class Bound {
  kQuick,      // settings, queries, abort
  kTransfer,   // a fetch or a configuration: some transfers and processing
  kOpenClose,  // open, close, preset: a restart and a calibration read
};

std::chrono::milliseconds Limit(Bound bound);

class Calls {
 public:
  Calls(Watchdog& watchdog, Report& report) : watchdog_(watchdog), report_(report) {}

  template <class F>
  auto Run(const char* name, Bound bound, F&& call) {
    watchdog_.Enter(name, Limit(bound));
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    const auto took = std::chrono::steady_clock::now() - start;
    watchdog_.Leave();
    report_.Call(name, static_cast<long>(result), took);
    return result;
  }

  // A setting: the call's status lowers `worst` when it is lower.
  template <class F>
  void Set(int& worst, const char* name, F&& call) {
    const int status = static_cast<int>(Run(name, Bound::kQuick, std::forward<F>(call)));
    if (status < worst) worst = status;
  }

 private:
  Watchdog& watchdog_;
  Report& report_;
};

}  // namespace soak
