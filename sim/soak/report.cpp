/*
 * Gathers a soak's counts while it runs and turns them into a printed summary and an exit status.
 * Calls and faults add up in maps keyed by call name and fault kind, whose entries appear on first
 * use. Failures are printed at once and also counted, and that count alone decides the result.
 * Finish belongs at the end of the run, since it may add one last failure of its own.
 */
#include "sim/soak/report.h"

#include <cstdio>

namespace soak {
namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void Report::Call(const char* name, long status, std::chrono::steady_clock::duration took) {
  if (verbose_) std::printf("    %s: %ld (%.3f s)\n", name, status, Seconds(took));
  // The first call under a name creates its entry with zero counts, so the maps need no setup.
  CallStats& stats = calls_[name];
  ++stats.count;
  if (took > stats.longest) stats.longest = took;
  if (status != 0) ++stats.statuses[status];
}

void Report::Trace(const std::string& what) const {
  if (verbose_) std::printf("  cycle %d: %s\n", cycles_, what.c_str());
}

void Report::Failure(const std::string& what) {
  ++failures_;
  // Cycle 0 here means the failure came before the first cycle was counted, as when the first open
  // fails.
  std::printf("soak %s: FAILURE in cycle %d: %s (replay with --seed %llu)\n", family_.c_str(), cycles_,
              what.c_str(), static_cast<unsigned long long>(seed_));
  // Flushed so that the line is out even if the process later hangs or is killed.
  std::fflush(stdout);
}

int Report::Finish(double seconds, const MemoryVerdict& memory) {
  std::uint64_t calls = 0;
  for (const auto& [name, stats] : calls_) calls += stats.count;
  FaultStats total;
  for (const auto& [kind, stats] : faults_) {
    total.injected += stats.injected;
    total.surfaced += stats.surfaced;
    total.absorbed += stats.absorbed;
    total.notMet += stats.notMet;
  }
  std::printf("soak %s: seed %llu, %.1f s, %d cycles, %llu calls, %d reopens\n", family_.c_str(),
              static_cast<unsigned long long>(seed_), seconds, cycles_, static_cast<unsigned long long>(calls),
              reopens_);
  std::printf("  faults injected %d: surfaced %d, absorbed by the library %d, met by no transfer %d\n",
              total.injected, total.surfaced, total.absorbed, total.notMet);
  for (const auto& [kind, stats] : faults_) {
    std::printf("    %-20s injected %4d  surfaced %4d  absorbed %4d  not met %4d\n", Name(kind), stats.injected,
                stats.surfaced, stats.absorbed, stats.notMet);
  }
  std::printf("  calls (count, longest, statuses other than 0 x times):\n");
  for (const auto& [name, stats] : calls_) {
    std::printf("    %-32s %7llu  %6.2f s", name.c_str(), static_cast<unsigned long long>(stats.count),
                Seconds(stats.longest));
    // A status of -1 returned three times prints as "-1 x3"; the map lists statuses in ascending
    // order.
    for (const auto& [status, times] : stats.statuses) {
      std::printf("  %ld x%llu", status, static_cast<unsigned long long>(times));
    }
    std::printf("\n");
  }
  if (memory.judged) {
    std::printf("  memory (%zu samples; floors of the first and last quarters): %s %.1f -> %.1f MiB (limit %.1f), "
                "resident set %.1f -> %.1f MiB\n",
                memory.samples, memory.measure, memory.firstMiB, memory.lastMiB, memory.limitMiB,
                memory.residentFirstMiB, memory.residentLastMiB);
  } else {
    std::printf("  memory: %zu samples, too few to judge a trend\n", memory.samples);
  }
  // Must come before the last line and the return value, as it raises the failure count; a trend
  // not judged keeps its default of flat.
  if (!memory.flat) Failure(std::string(memory.measure) + " grew over the run");
  std::printf("soak %s: %s, %d failures\n", family_.c_str(), failures_ == 0 ? "passed" : "FAILED", failures_);
  std::fflush(stdout);
  return failures_ == 0 ? 0 : 1;
}

}  // namespace soak
