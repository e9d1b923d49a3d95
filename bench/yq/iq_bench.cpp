// The I/Q path at decimation 1 as a real-time factor against the
// instrument's 61.44 MS/s:
// - IQStoreOneCore: per transfer as the engine runs it (16-bit to float with
//   the converter offset, tuning, append to the ring and the client's read),
//   on one core;
// - IQEngine: yqGetIQ through the whole engine (acquisition and filter
//   threads) and the library's USB layer over the simulated bus, with the
//   unit's answers to a run of fetches recorded before timing and played back
//   as fast as the host takes them (bench/yq/simulated_unit.h). The bus's
//   copies of the blocks into the host's transfers are inside this figure.
// The target is 4.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/yq/page_faults.h"
#include "bench/yq/simulated_unit.h"
#include "dsp/convert.h"
#include "dsp/tuner.h"
#include "dsp/vector.h"
#include "instrument/rings/iq_gap_marks.h"
#include "yq/core/model/sampling.h"

namespace {

constexpr int kSamplesPerTransfer = 63 * yq::kSamplesPerDataPacket;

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
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(yq::kSampleRate);
  ring.Resize(static_cast<int>(yq::kSampleRate * 0.5), instrument::IQGapMarks::kComplex32f);
  std::vector<Cplx32f> out(kSamplesPerTransfer);
  // Once round the ring before timing: the first pass touches every page of
  // its storage, a cost a running stream pays once.
  for (int64_t stored = 0; stored <= yq::kSampleRate * 0.5; stored += kSamplesPerTransfer) {
    ring.Append(block.mem, kSamplesPerTransfer, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(out.data(), kSamplesPerTransfer, got, nullptr, 0, triggers, time, instrument::IQGapMarks::kComplex32f);
  }
  for (auto _ : state) {
    DSP::Convert_DCOffset_16sc32fc(raw.data(), block.mem, 576, kSamplesPerTransfer);
    tuner.Tune(block.mem, block.mem, kSamplesPerTransfer);
    ring.Append(block.mem, kSamplesPerTransfer, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(out.data(), kSamplesPerTransfer, got, nullptr, 0, triggers, time, instrument::IQGapMarks::kComplex32f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_factor"] = benchmark::Counter(kSamplesPerTransfer / yq::kSampleRate,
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
  const auto fetch = [&] {
    return yqGetIQ(h, data.data(), kFetch, nullptr, 0, nullptr, yqFalse, nullptr, nullptr) >= yqNoError;
  };
  // The answers to the fetches of 16 million samples (more than any cache
  // holds, as fresh data from a unit are) are recorded once the stream runs;
  // every later fetch gets them played back, first beyond the ring's first
  // round (half a second), which touches its pages, then timed.
  bool failed = false;
  for (int i = 0; i < 4; ++i) failed |= !fetch();
  failed |= !unit.RecordAnswers();
  for (int i = 0; i < 16; ++i) failed |= !fetch();
  failed |= !unit.ReplayAnswers();
  for (int i = 0; i < 32; ++i) failed |= !fetch();
  if (failed) {
    state.SkipWithError("stream failed before timing");
    return;
  }
  const int64_t faultsBefore = ProcessPageFaults();
  for (auto _ : state) failed |= !fetch();
  if (failed) state.SkipWithError("stream failed");
  state.counters["realtime_factor"] =
      benchmark::Counter(kFetch / yq::kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(ProcessPageFaults() - faultsBefore),
                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IQEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
