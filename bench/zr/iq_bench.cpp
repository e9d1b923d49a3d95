// The USB I/Q pipeline per transfer as the engine runs it (16-bit to float,
// tuning, host filtering and decimation, append to the ring and the client's
// read), at decimation 1 and 16, as a real-time factor against the
// instrument's 50 MS/s; and the ring's append and read alone, in bytes per
// second beside memcpy of the same bytes.
//
// The ring's storage is left unwritten when it grows, so the first pass of a
// device's first stream through it takes a page fault every 4 KiB; once every
// page has been written the ring runs at its steady speed. Both are timed:
// `first_pass` appends only to pages not yet written (the ring holds half a
// second, far more than the iterations fill), `steady` writes the whole ring
// once before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/convert.h"
#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/core/settings/settings.h"
#include "instrument/rings/iq_gap_marks.h"
#include "instrument/engines/iq/iq_decimation.h"
#include "zr/engines/iq/iq_usb_engine.h"

using namespace zr;

namespace {


std::vector<Cplx16s> RawBlock(int n) {
  std::vector<Cplx16s> raw(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (Cplx16s& s : raw) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<int16_t>(x >> 16), static_cast<int16_t>(x)};
  }
  return raw;
}

// Appends to the ring until every byte of its storage has been written once.
void WriteEveryPage(instrument::IQCircularBuffer<instrument::IQGapMarks>& ring, const Cplx32f* block, int count,
                    int ringSamples) {
  std::vector<Cplx32f> sink(static_cast<size_t>(count));
  for (int done = 0; done < ringSamples + count; done += count) {
    ring.Append(block, count, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(sink.data(), count, got, nullptr, 0, triggers, time, instrument::IQGapMarks::kComplex32f);
  }
}

void BM_UsbIQPipeline(benchmark::State& state) {
  const bool steady = state.range(1) != 0;
  IQSettings settings;
  settings.decimation = static_cast<int>(state.range(0));
  settings.sampleRate = kBaseSampleRate / settings.decimation;
  settings.bandwidth = 0.768 * settings.sampleRate;
  const int hw = std::min(settings.decimation, 8);
  const auto samples = static_cast<int>((64 / hw - 1) * kUnitBlockSamples);  // one transfer

  const std::vector<Cplx16s> raw = RawBlock(samples);
  DSP::Vector<Cplx32f> work;
  work.resize(samples);
  DSP::IQFreqTuner_32fc tuner(-0.0123, samples, hw > 4);
  instrument::IQDecimationChain chain;
  IQUSBEngine::BuildHostFilters(settings, hw, chain);
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(settings.sampleRate);
  const int ringSamples = static_cast<int>(settings.sampleRate * 0.5);
  ring.Resize(ringSamples, instrument::IQGapMarks::kComplex32f);
  std::vector<Cplx32f> out(static_cast<size_t>(samples));
  if (steady) WriteEveryPage(ring, work.mem, samples, ringSamples);

  for (auto _ : state) {
    DSP::Convert_16sc32fc_Sfs(raw.data(), work.mem, samples, 15);
    tuner.Tune(work.mem, work.mem, samples);
    const int kept = chain.Process(work.mem, samples);
    ring.Append(work.mem, kept, nullptr, 0, 0);
    int got = 0, triggers = 0;
    int64_t time = 0;
    ring.Read(out.data(), kept, got, nullptr, 0, triggers, time, instrument::IQGapMarks::kComplex32f);
    benchmark::DoNotOptimize(out.data());
  }
  // Instrument samples consumed: each hardware-rate sample stands for hw.
  const double instrumentSamples = static_cast<double>(samples) * hw;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * instrumentSamples));
  state.counters["realtime_factor"] =
      benchmark::Counter(instrumentSamples / kBaseSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
// First pass: 100 transfers fill at most 60 % of the ring at either decimation.
BENCHMARK(BM_UsbIQPipeline)
    ->ArgNames({"decimation", "steady"})
    ->Args({1, 0})
    ->Args({16, 0})
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UsbIQPipeline)
    ->ArgNames({"decimation", "steady"})
    ->Args({1, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);

// One USB transfer at decimation 1 (129024 complex floats) in and out.
constexpr int kRingBlock = 129024;

void BM_IQCircularBufferAppendRead(benchmark::State& state) {
  const bool steady = state.range(0) != 0;
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(kBaseSampleRate);
  const int ringSamples = static_cast<int>(kBaseSampleRate * 0.5);
  ring.Resize(ringSamples, instrument::IQGapMarks::kComplex32f);
  const std::vector<Cplx32f> in(kRingBlock, Cplx32f{0.25f, -0.5f});
  std::vector<Cplx32f> out(kRingBlock);
  if (steady) WriteEveryPage(ring, in.data(), kRingBlock, ringSamples);
  const double trigger = 10.0;
  for (auto _ : state) {
    ring.Append(in.data(), kRingBlock, &trigger, 1, 0);
    int got = 0, found = 0;
    int64_t time = 0;
    double t = 0.0;
    ring.Read(out.data(), kRingBlock, got, &t, 1, found, time, instrument::IQGapMarks::kComplex32f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 2 * kRingBlock * static_cast<int64_t>(sizeof(Cplx32f)));
}
// First pass: 100 blocks fill about half of the ring.
BENCHMARK(BM_IQCircularBufferAppendRead)->ArgName("steady")->Arg(0)->Iterations(100);
BENCHMARK(BM_IQCircularBufferAppendRead)->ArgName("steady")->Arg(1);

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  std::vector<Cplx32f> ring(kRingBlock);
  const std::vector<Cplx32f> in(kRingBlock, Cplx32f{0.25f, -0.5f});
  std::vector<Cplx32f> out(kRingBlock);
  for (auto _ : state) {
    std::memcpy(ring.data(), in.data(), kRingBlock * sizeof(Cplx32f));
    benchmark::ClobberMemory();
    std::memcpy(out.data(), ring.data(), kRingBlock * sizeof(Cplx32f));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 2 * kRingBlock * static_cast<int64_t>(sizeof(Cplx32f)));
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

}  // namespace
