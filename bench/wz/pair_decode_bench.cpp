// Decoding one data pair (unpacking 299008 14-bit samples, header and
// trailer), which the interface thread does for every pair the unit streams,
// as a real-time factor against the unit's 80 MS/s; beside it a memcpy of
// the same 512 KiB as the reference of what moving the bytes alone costs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sim/wz/data_pair.h"
#include "wz/core/data/data_block.h"
#include "wz/core/data/pair_decoder.h"

namespace {

sim::wz::DataPair NoisyPair() {
  std::vector<int16_t> samples(wz::kSamplesPerPair);
  uint32_t x = 12345;
  for (int16_t& s : samples) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(x >> 16);
  }
  sim::wz::PairFields fields;
  for (int t = 0; t < wz::kBlocksPerPair; ++t) fields.frame[t] = static_cast<uint16_t>(t);
  return sim::wz::BuildPair(fields, std::span<const int16_t, wz::kSamplesPerPair>(samples));
}

void SetRates(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * wz::kBufferBytes);
  state.counters["realtime_factor"] =
      benchmark::Counter(wz::kPairSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodePair(benchmark::State& state) {
  const sim::wz::DataPair pair = NoisyPair();
  std::vector<int16_t> samples(wz::kSamplesPerPair);
  wz::PairDecoder decoder(false);
  for (auto _ : state) {
    decoder.Decode(reinterpret_cast<const int16_t*>(pair.buffer1.data()),
                   reinterpret_cast<const int16_t*>(pair.buffer2.data()), samples.data());
    benchmark::DoNotOptimize(samples.data());
  }
  SetRates(state);
}
BENCHMARK(BM_DecodePair)->Unit(benchmark::kMicrosecond);

void BM_CopyPairBytes(benchmark::State& state) {
  const sim::wz::DataPair pair = NoisyPair();
  std::vector<uint8_t> copy(2 * wz::kBufferBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), pair.buffer1.data(), pair.buffer1.size());
    std::memcpy(copy.data() + pair.buffer1.size(), pair.buffer2.data(), pair.buffer2.size());
    benchmark::DoNotOptimize(copy.data());
  }
  SetRates(state);
}
BENCHMARK(BM_CopyPairBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
