// The I/Q path at decimation 1 as a real-time factor against the
// instrument's 61.44 MS/s:
// - IQStoreOneCore: per transfer as the engine runs it (16-bit to float with
//   the converter offset, tuning, append to the ring and the client's read),
//   on one core;
// - IQEngine: yqGetIQ through the whole engine (acquisition and filter
//   threads) against the simulated unit streaming as fast as the host takes
//   its data; the simulated bus's own copying is inside this figure.
// The target is 4.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/yq/simulated_unit.h"
#include "dsp/convert.h"
#include "dsp/tuner.h"
#include "dsp/vector.h"
#include "instrument/rings/iq_circular_buffer.h"

namespace {

constexpr double kSampleRate = 61.44e6;
constexpr int kSamplesPerTransfer = 63 * 2048;

void BM_IQStoreOneCore(benchmark::State& state) {
  std::vector<Cplx16s> raw(kSamplesPerTransfer);
  uint32_t x = 12345;
  for (Cplx16s& s : raw) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<int16_t>(x >> 16), static_cast<int16_t>(x)};
  }
  DSP::Vector<Cplx32f> block;
  block.resize(kSamplesPerTransfer);
  DSP::IQFreqTuner_32fc tuner(-0.0065, kSamplesPerTransfer, false);
  IQRingStorage storage;
  IQCircularBuffer ring(storage);
  ring.SetSampleRate(kSampleRate);
  ring.Resize(static_cast<int>(kSampleRate * 0.5), IQCircularBuffer::kComplex32f);
  std::vector<Cplx32f> out(kSamplesPerTransfer);
  // Once round the ring before timing: the first pass touches every page of
  // its storage, a cost a running stream pays once.
  for (int64_t stored = 0; stored <= kSampleRate * 0.5; stored += kSamplesPerTransfer) {
    ring.Append(block.mem, kSamplesPerTransfer, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(out.data(), kSamplesPerTransfer, got, nullptr, 0, triggers, time, IQCircularBuffer::kComplex32f);
  }
  for (auto _ : state) {
    DSP::Convert_DCOffset_16sc32fc(raw.data(), block.mem, 576, kSamplesPerTransfer);
    tuner.Tune(block.mem, block.mem, kSamplesPerTransfer);
    ring.Append(block.mem, kSamplesPerTransfer, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(out.data(), kSamplesPerTransfer, got, nullptr, 0, triggers, time, IQCircularBuffer::kComplex32f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_factor"] = benchmark::Counter(kSamplesPerTransfer / kSampleRate,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IQStoreOneCore);

void BM_IQEngine(benchmark::State& state) {
  SimulatedUnit unit;
  const int h = unit.Handle();
  constexpr int kFetch = 1 << 20;
  if (h < 0 || yqSetIQSampleRate(h, 1) != yqNoError || yqConfigure(h, yqModeIQStreaming) != yqNoError) {
    state.SkipWithError("no stream configured");
    return;
  }
  std::vector<float> data(2 * kFetch);
  // Beyond the first round of the ring (half a second) before timing.
  for (int i = 0; i < 40; ++i) yqGetIQ(h, data.data(), kFetch, nullptr, 0, nullptr, yqFalse, nullptr, nullptr);
  for (auto _ : state) yqGetIQ(h, data.data(), kFetch, nullptr, 0, nullptr, yqFalse, nullptr, nullptr);
  state.counters["realtime_factor"] =
      benchmark::Counter(kFetch / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IQEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
