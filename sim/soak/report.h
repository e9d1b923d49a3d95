#pragma once

// What a soak counted and found: calls made (the longest of each, and the
// statuses other than 0 they gave), faults injected, surfaced, met by no
// transfer or recovered by the library itself, and every failure, printed as
// it is found with the seed that replays it.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "sim/soak/fault_kind.h"
#include "sim/soak/memory_trend.h"

namespace soak {

class Report {
 public:
  Report(std::string family, std::uint64_t seed, bool verbose)
      : family_(std::move(family)), seed_(seed), verbose_(verbose) {}

  // `status` is what the call returned.
  void Call(const char* name, long status, std::chrono::steady_clock::duration took);
  // A step of the run, printed in a verbose run only.
  void Trace(const std::string& what) const;
  // A fault armed; met by the host or by no transfer before the cycle ended.
  void Injected(FaultKind kind) { ++faults_[kind].injected; }
  void NotMet(FaultKind kind) { ++faults_[kind].notMet; }
  // Met and shown to the client as a status or a loss flag.
  void Surfaced(FaultKind kind) { ++faults_[kind].surfaced; }
  // Met and recovered without a trace, as the library documents, its data
  // checked sound.
  void Absorbed(FaultKind kind) { ++faults_[kind].absorbed; }
  void Reopened() { ++reopens_; }
  // A recovery whose first measurement met what a fault left behind.
  void Cycle() { ++cycles_; }

  // Prints the failure at once; `cycle` numbers it within the run.
  void Failure(const std::string& what);
  int Failures() const { return failures_; }

  // The summary; the process's exit status (0 only without failures).
  int Finish(double seconds, const MemoryVerdict& memory);

 private:
  struct CallStats {
    std::uint64_t count = 0;
    std::chrono::steady_clock::duration longest{};
    // How often each status other than 0 came back: what the client saw of
    // the faults.
    std::map<long, std::uint64_t> statuses;
  };
  struct FaultStats {
    int injected = 0;
    int surfaced = 0;
    int absorbed = 0;
    int notMet = 0;
  };

  const std::string family_;
  const std::uint64_t seed_;
  const bool verbose_;
  std::map<std::string, CallStats> calls_;
  std::map<FaultKind, FaultStats> faults_;
  int cycles_ = 0;
  int reopens_ = 0;
  int failures_ = 0;
};

}  // namespace soak
