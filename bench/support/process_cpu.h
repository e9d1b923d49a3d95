#pragma once

// The CPU time of every thread of the process: what a threaded engine costs
// the host, which a loaded machine does not inflate as it does wall-clock
// time (threads waiting for a core count nothing here).

#include <benchmark/benchmark.h>
#include <time.h>

namespace bench {

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reports "cpu_realtime_factor": the instrument's time for the iterations run
// since `cpuStart` (ProcessCpuSeconds) over the process's CPU time meanwhile.
inline void ReportCpuRealTime(benchmark::State& state, double cpuStart, double acquisitionSeconds) {
  const double cpu = ProcessCpuSeconds() - cpuStart;
  if (cpu > 0.0) {
    state.counters["cpu_realtime_factor"] = acquisitionSeconds * static_cast<double>(state.iterations()) / cpu;
  }
}

}  // namespace bench
