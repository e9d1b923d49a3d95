#pragma once

// The counters every wz stream benchmark reports: items are ADC samples, and
// realtime_factor is how many times faster than the unit delivers them the
// host processes them (above 1 keeps up with the stream).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "wz/core/model/sampling.h"

inline void SetRealTime(benchmark::State& state, double inputSamplesPerIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputSamplesPerIteration));
  state.counters["realtime_factor"] = benchmark::Counter(inputSamplesPerIteration / wz::kSampleRate,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
