// Host processing of sweeps as a real-time factor against the instrument's
// acquisition time of the same sweep (its samples at 61.44 MS/s plus 25 us of
// retuning per step): the full sweep (9 kHz to 15 GHz, 489 LO steps, RBW
// 30 kHz, flat top), 10 MHz and 1 GHz spans at 30 kHz, and a 100 MHz span at
// RBW 300 Hz and at the narrowest RBW, 100 Hz, whose transforms (2^20 and
// 2^22 points) are longer than the caches:
// - SweepStepsOneCore: one core turning every step from 16-bit samples into
//   gain-corrected spectra, as one work thread does;
// - SweepStepsTwoCores: the same at the two RBWs whose transforms run in four
//   steps, each transform's passes shared with a helper thread as the
//   engine's work threads share them (run it on two cores);
// - SweepRawFftw: the same sweep's transforms alone, through a raw FFTW plan
//   measured on aligned arrays, as the reference for the steps;
// - SweepEngine: yqGetSweep through the whole engine (USB thread, ring, two
//   work threads, stitching) and the library's USB layer over the simulated
//   bus, with the unit's answers to one sweep recorded before timing and
//   played back at once (bench/yq/simulated_unit.h). The bus's copies of the
//   blocks into the host's transfers are inside this figure.
// The engine keeps up when the factor is above 1; the target is 4. Beside the
// wall-clock factor, cpu_realtime_factor counts the CPU time of every thread
// of the process, which a loaded machine leaves as it is.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/process_cpu.h"
#include "bench/support/raw_fftw.h"
#include "bench/yq/page_faults.h"
#include "bench/yq/simulated_unit.h"
#include "dsp/arithmetic.h"
#include "dsp/vector.h"
#include "instrument/engines/sweep/sweep_fft.h"
#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/sweep/sweep_engine.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace {

constexpr double kStepOverheadSeconds = 25e-6;

struct Sweep {
  double start;
  double stop;
  double rbw;
};

// Argument 0 of the sweep benchmarks: the full sweep, 10 MHz and 1 GHz spans
// at the same RBW, and the narrow sweeps.
constexpr Sweep kSweeps[] = {{9e3, 15e9, 30e3},
                             {995e6, 1005e6, 30e3},
                             {500e6, 1500e6, 30e3},
                             {950e6, 1050e6, 300.0},
                             {950e6, 1050e6, 100.0}};

void SweepArgs(benchmark::internal::Benchmark* b) { b->ArgName("sweep")->DenseRange(0, 4); }
// The engine's sweeps but the narrowest, twenty timed sweeps each; the
// narrowest (2^22-point transforms) has a row of its own with fewer.
void EngineSweepArgs(benchmark::internal::Benchmark* b) { b->ArgName("sweep")->DenseRange(0, 3); }

struct Plan : yq::SweepPlan {
  yq::SweepSettings settings;
};

Plan MakePlan(const Sweep& sweep) {
  Plan p;
  p.settings.startFreq = sweep.start;
  p.settings.stopFreq = sweep.stop;
  p.settings.rbw = p.settings.vbw = sweep.rbw;
  yq::Corrections corrections;
  yq::YQ70Config frontEnd;
  yq::SweepBinOffsets offsets;
  yq::PlanSweep(p.settings, {}, corrections, frontEnd, p, offsets);
  return p;
}

double AcquisitionSeconds(const yq::SweepSetup& setup) {
  return setup.stepCount * (setup.packetsPerStep * yq::kSamplesPerDataPacket / yq::kSampleRate + kStepOverheadSeconds);
}

void ReportRealTime(benchmark::State& state, const yq::SweepSetup& setup) {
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

void RunSweepSteps(benchmark::State& state, int transformThreads) {
  const Plan p = MakePlan(kSweeps[state.range(0)]);
  const yq::SweepSetup& setup = p.setup;
  const int64_t stepSamples = int64_t{setup.packetsPerStep} * yq::kSamplesPerDataPacket;
  const std::vector<Cplx16s> raw = Noise(stepSamples);
  DSP::Vector<float> trace, max;
  trace.resize(int64_t{setup.stepCount} * setup.fftSize);
  max.resize(setup.fftSize);
  // The unit's counts straight in, offset and all, as the engine's ring feeds
  // its work threads.
  instrument::SweepStepConfig config = yq::SweepStepConfigFor(p.settings, setup);
  config.converterOffset = yq::kConverterOffset;
  config.transformThreads = transformThreads;
  instrument::SweepStepProcessor<Cplx16s> processor(config);
  const auto sweep = [&] {
    for (int step = 0; step < setup.stepCount; ++step) {
      float* min = trace.mem + int64_t{step} * setup.fftSize;
      processor.ProcessInput(raw.data(), min, max.mem);
      DSP::AddC_32f_I(setup.patches[static_cast<size_t>(step)].gainOffset, min, setup.fftSize);
    }
  };
  // Steady state: a long transform's measured plan has taken over, and a
  // sweep before timing has touched every page (at 2^22 points, hundreds of
  // megabytes a single timed sweep would otherwise count).
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  sweep();
  for (auto _ : state) {
    sweep();
    benchmark::DoNotOptimize(trace.mem);
  }
  ReportRealTime(state, setup);
}

void BM_SweepStepsOneCore(benchmark::State& state) { RunSweepSteps(state, 1); }
BENCHMARK(BM_SweepStepsOneCore)->Apply(SweepArgs)->Unit(benchmark::kMillisecond);

// Wall-clock time: the helper's CPU time is not the caller's.
void BM_SweepStepsTwoCores(benchmark::State& state) { RunSweepSteps(state, 2); }
BENCHMARK(BM_SweepStepsTwoCores)->ArgName("sweep")->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SweepRawFftw(benchmark::State& state) {
  const Plan p = MakePlan(kSweeps[state.range(0)]);
  const yq::SweepSetup& setup = p.setup;
  const int64_t blocks = yq::SweepStepConfigFor(p.settings, setup).averages;
  bench::RunRawPlanRepeated(state, setup.fftSize, int64_t{setup.stepCount} * blocks,
                            instrument::SweepFFT<Cplx16s>::RunsInPlace(setup.fftSize));
  ReportRealTime(state, setup);
}
BENCHMARK(BM_SweepRawFftw)->Apply(SweepArgs)->Unit(benchmark::kMillisecond);

void BM_SweepEngine(benchmark::State& state) {
  const Sweep& s = kSweeps[state.range(0)];
  SimulatedUnit unit;
  const int h = unit.Handle();
  if (h < 0 || yqSetSweepStartStop(h, s.start, s.stop) != yqNoError || yqSetSweepCoupling(h, s.rbw, s.rbw, 1e-6) < 0 ||
      yqConfigure(h, yqModeSweeping) != yqNoError) {
    state.SkipWithError("no sweep configured");
    return;
  }
  platform::fftw::WaitForBackgroundMeasurementsForTesting();  // steady state
  int size = 0;
  yqGetSweepParameters(h, nullptr, nullptr, nullptr, nullptr, &size);
  std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
  const auto sweep = [&] { return yqGetSweep(h, min.data(), max.data(), nullptr) >= yqNoError; };
  // Sweeps before timing: the first ones touch every page of the ring (more
  // than one sweep's samples) and of the traces, a cost a running instrument
  // pays once. The last one's answers are recorded, and every later sweep
  // gets them played back.
  if (!sweep() || !sweep() || !unit.RecordAnswers() || !sweep() || !unit.ReplayAnswers() || !sweep()) {
    state.SkipWithError("sweep failed before timing");
    return;
  }
  const int64_t faultsBefore = ProcessPageFaults();
  const double cpuStart = bench::ProcessCpuSeconds();
  bool failed = false;
  for (auto _ : state) failed |= !sweep();
  bench::ReportCpuRealTime(state, cpuStart, AcquisitionSeconds(MakePlan(s).setup));
  if (failed) state.SkipWithError("sweep failed");
  benchmark::DoNotOptimize(max.data());
  ReportRealTime(state, MakePlan(s).setup);
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(ProcessPageFaults() - faultsBefore),
                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SweepEngine)->Apply(EngineSweepArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
// The narrowest RBW: four timed sweeps after the four untimed ones, so that
// the bench's short run in the tests stays within its time limit on a loaded
// machine (twenty took it past), and the full run within its minute.
BENCHMARK(BM_SweepEngine)->Arg(4)->ArgName("sweep")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// Steady state of the short sweeps, where the engine's per-sweep hand-offs
// between its threads weigh most: twenty sweeps still carry start-up costs.
BENCHMARK(BM_SweepEngine)
    ->ArgName("sweep")
    ->DenseRange(1, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1000);

}  // namespace
