// Host processing of the full sweep (9 kHz to 15 GHz, 489 LO steps, RBW
// 30 kHz, flat top) as a real-time factor against the instrument's
// acquisition time of the same sweep (its samples at 61.44 MS/s plus 25 us
// of retuning per step):
// - SweepStepsOneCore: one core turning every step from 16-bit samples into
//   gain-corrected spectra, as one work thread does;
// - SweepEngine: yqGetSweep through the whole engine (USB thread, ring, two
//   work threads, stitching) against the simulated unit answering at once;
//   the simulated bus's own copying is inside this figure.
// The engine keeps up when the factor is above 1; the target is 4.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/yq/simulated_unit.h"
#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/vector.h"
#include "yq/core/calibration/yq_corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/engines/sweep/engine_sweep.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace {

constexpr double kSampleRate = 61.44e6;
constexpr double kStepOverheadSeconds = 25e-6;
constexpr int kSamplesPerPacket = 2048;

struct Plan {
  YqSweepSettings settings;
  SweepSetup setup;
  YqCommand commands;
};

Plan FullSweep() {
  Plan p;
  p.settings.startFreq = 9e3;
  p.settings.stopFreq = 15e9;
  p.settings.rbw = p.settings.vbw = 30e3;
  YqCorrections corrections;
  Yq70Config frontEnd;
  SweepBinOffsets offsets;
  BuildSweepPlan(p.settings, {}, corrections, frontEnd, p.setup, p.commands, offsets);
  return p;
}

double AcquisitionSeconds(const SweepSetup& setup) {
  return setup.stepCount * (setup.packetsPerStep * kSamplesPerPacket / kSampleRate + kStepOverheadSeconds);
}

void ReportRealTime(benchmark::State& state, const SweepSetup& setup) {
  state.counters["realtime_factor"] =
      benchmark::Counter(AcquisitionSeconds(setup), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps"] = setup.stepCount;
  state.counters["fft_size"] = setup.fftSize;
}

std::vector<Cplx16s> Noise(int64_t n) {
  std::vector<Cplx16s> raw(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (Cplx16s& s : raw) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 64), static_cast<int16_t>(static_cast<int16_t>(x) / 64)};
  }
  return raw;
}

void BM_SweepStepsOneCore(benchmark::State& state) {
  const Plan p = FullSweep();
  const SweepSetup& setup = p.setup;
  const int64_t stepSamples = int64_t{setup.packetsPerStep} * kSamplesPerPacket;
  const std::vector<Cplx16s> raw = Noise(stepSamples);
  DSP::Vector<Cplx32f> samples;
  samples.resize(stepSamples);
  DSP::Vector<float> trace, max;
  trace.resize(int64_t{setup.stepCount} * setup.fftSize);
  max.resize(setup.fftSize);
  SweepStepProcessor processor(YqSweepStepConfig(p.settings, setup));
  for (auto _ : state) {
    for (int step = 0; step < setup.stepCount; ++step) {
      DSP::Convert_DCOffset_16sc32fc(raw.data(), samples.mem, 576, static_cast<int>(stepSamples));
      float* min = trace.mem + int64_t{step} * setup.fftSize;
      processor.ProcessInput(samples.mem, min, max.mem);
      DSP::AddC_32f_I(setup.patches[static_cast<size_t>(step)].gainOffset, min, setup.fftSize);
    }
    benchmark::DoNotOptimize(trace.mem);
  }
  ReportRealTime(state, setup);
}
BENCHMARK(BM_SweepStepsOneCore)->Unit(benchmark::kMillisecond);

void BM_SweepEngine(benchmark::State& state) {
  SimulatedUnit unit;
  const int h = unit.Handle();
  if (h < 0 || yqSetSweepStartStop(h, 9e3, 15e9) != yqNoError || yqSetSweepCoupling(h, 30e3, 30e3, 1e-6) < 0 ||
      yqConfigure(h, yqModeSweeping) != yqNoError) {
    state.SkipWithError("no sweep configured");
    return;
  }
  int size = 0;
  yqGetSweepParameters(h, nullptr, nullptr, nullptr, nullptr, &size);
  std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
  // One sweep before timing: the first touches every page of the ring and
  // the traces, a cost a running instrument pays once.
  yqGetSweep(h, min.data(), max.data(), nullptr);
  for (auto _ : state) yqGetSweep(h, min.data(), max.data(), nullptr);
  benchmark::DoNotOptimize(max.data());
  ReportRealTime(state, FullSweep().setup);
}
BENCHMARK(BM_SweepEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
