// Host processing of WZ50C sweeps as a real-time factor against the unit's
// 80 MS/s stream: the sweep engine (four workers, then the finisher) takes
// every transfer pair of a sweep and delivers its traces. The plans come
// from a simulated WZ50C opened through the exports, so the figures follow
// the library's own plans:
// - DefaultSweep: the settings a WZ50C opens with;
// - FullSpan: 9 kHz to 6.4 GHz at a 300 kHz flat-top RBW;
// - Rbw1kHz: 20 MHz at a 1 kHz flat-top RBW (524288-point FFTs).
// The engine keeps up when the factor is above 1; every streaming path is
// meant to reach 4 on one core, so run the figures under `taskset -c N` as
// well as on all cores. Their CPU time is the whole process's (every worker
// thread's): where other programs share the core, the real-time factor
// times real over CPU time is what the sweep would reach on it alone.
//
// Before them, the 1 kHz RBW sweep's transform (2^19 real points) three
// ways: a raw estimated real plan (what the plan cache gives past its
// longest measured length), a raw measured real plan (its planning time in a
// fresh process as plan_seconds), and the engine's two halves joined
// (SplitRealTransform, on one thread here: two of the library's real
// transforms, complex ones of 2^17 points, whose plans may take the measured
// plan's wisdom).

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/decibels.h"
#include "dsp/elementary.h"
#include "sim/usb/bus.h"
#include "sim/wz/usb_unit.h"
#include "wz/core/api/device_table.h"
#include "wz/core/data/data_block.h"
#include "wz/core/model/sampling.h"
#include "wz/core/device/wz_device.h"
#include "wz/core/wz_api.h"
#include "platform/ne10/fftw_plan_cache.h"
#include "wz/engines/sweep/sweep_engine_models.h"
#include "wz/engines/sweep/split_real_transform.h"
#include "instrument/base/clock_test_hooks.h"

namespace {

constexpr int kLongFrame = 1 << 19;

// A noise frame of 16-bit samples, the same in every run.
std::vector<int16_t> NoiseFrame(int n) {
  std::vector<int16_t> frame(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (int16_t& s : frame) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 8);
  }
  return frame;
}

// A raw FFTW plan of the long frame on aligned arrays, and how long it took
// to make.
struct RawPlan {
  explicit RawPlan(unsigned flags)
      : in(fftwf_alloc_real(kLongFrame)), out(fftwf_alloc_complex(kLongFrame / 2 + 1)) {
    platform::fftw::UseThreadSafePlanners();
    const auto start = std::chrono::steady_clock::now();
    plan = fftwf_plan_dft_r2c_1d(kLongFrame, in, out, flags);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<int16_t> frame = NoiseFrame(kLongFrame);
    for (int i = 0; i < kLongFrame; ++i) in[i] = frame[static_cast<size_t>(i)] / 32768.0f;
  }
  ~RawPlan() {
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  float* in;
  fftwf_complex* out;
  fftwf_plan plan;
  double seconds;
};

void RunRawPlan(benchmark::State& state, const RawPlan& raw) {
  for (auto _ : state) {
    fftwf_execute(raw.plan);
    benchmark::DoNotOptimize(raw.out);
  }
  state.counters["plan_seconds"] = raw.seconds;
  state.SetItemsProcessed(state.iterations() * kLongFrame);
}

// Estimated first: FFTW_ESTIMATE takes a measured plan from the wisdom when
// there is one.
void BM_LongFrameEstimatedPlan(benchmark::State& state) {
  static const RawPlan raw(FFTW_ESTIMATE);
  RunRawPlan(state, raw);
}
BENCHMARK(BM_LongFrameEstimatedPlan)->Unit(benchmark::kMillisecond);

// Measured before the engine's halves are, whose wisdom would shorten it.
void BM_LongFrameMeasuredPlan(benchmark::State& state) {
  static const RawPlan raw(FFTW_MEASURE);
  RunRawPlan(state, raw);
}
BENCHMARK(BM_LongFrameMeasuredPlan)->Unit(benchmark::kMillisecond);

// Both halves and the join of the engine's quarter of the spectrum, from
// the 16-bit samples (the raw plans above start from floats).
void BM_LongFrameSplitHalves(benchmark::State& state) {
  const std::vector<int16_t> frame = NoiseFrame(kLongFrame);
  const std::vector<float> window(kLongFrame, 1.0f / kLongFrame);
  wz::SplitRealTransform split(window.data(), kLongFrame);
  std::vector<Cplx32f> spectrum(kLongFrame / 2 + 1);
  for (auto _ : state) {
    split.TransformHalf(0, frame.data());
    split.TransformHalf(1, frame.data());
    split.Join(spectrum.data(), kLongFrame / 8, kLongFrame / 4);
    benchmark::DoNotOptimize(spectrum.data());
  }
  state.SetItemsProcessed(state.iterations() * kLongFrame);
}
BENCHMARK(BM_LongFrameSplitHalves)->Unit(benchmark::kMillisecond);

// One half of the 1 kHz sweep's bins from transform output to decibels: as
// power, then the logarithm and its scaling each over the row (range 0), or
// in one pass (range 1), as the split path now does.
void BM_HalfRowToDecibels(benchmark::State& state) {
  const int bins = kLongFrame / 8;
  const std::vector<int16_t> noise = NoiseFrame(2 * bins);
  std::vector<Cplx32f> spectrum(static_cast<size_t>(bins));
  for (int i = 0; i < bins; ++i) spectrum[static_cast<size_t>(i)] = {noise[2 * i] * 1e-3f, noise[2 * i + 1] * 1e-3f};
  std::vector<double> values(static_cast<size_t>(bins));
  const bool onePass = state.range(0) == 1;
  for (auto _ : state) {
    if (onePass) {
      DSP::PowerSpectrumToDecibels_32fc64f(spectrum.data(), values.data(), bins);
    } else {
      DSP::PowerSpectrum_32fc64f(spectrum.data(), values.data(), bins);
      DSP::Log10_64f(values.data(), values.data(), bins);
      DSP::MulC_64f(values.data(), 10.0, values.data(), bins);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * bins);
}
BENCHMARK(BM_HalfRowToDecibels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct Plan {
  wz::SweepInfo info;
  wz::Settings50C settings;
  std::vector<double> corrections;
};

// Opens a simulated WZ50C, lets `configure` set it up, initiates a sweep and
// takes the plan; the unit is closed again.
template <typename Configure>
Plan MakePlan(Configure configure) {
  sim::usb::Bus::UnplugAll();
  instrument::UseFakeClockForTesting(0, 1000);
  sim::wz::UnitOptions options;
  options.model = sim::wz::Model::kWZ50C2;
  sim::wz::UsbUnit::Plug(options);
  int32_t device = -1;
  Plan plan;
  if (wzOpenDevice(&device) >= wzNoError) {
    configure(device);
    if (wzInitiate(device, wzModeSweeping, 0) >= wzNoError) {
      wz::Device& d = *wz::Devices().At(device);
      plan.info = d.GetSweepInfo();
      static_cast<wz::Settings&>(plan.settings) = d.SettingsCopy();
      plan.corrections = d.GetCorrections().GetCorrectionArray();
    }
    wzCloseDevice(device);
  }
  sim::usb::Bus::UnplugAll();
  instrument::UseRealClockForTesting();
  return plan;
}

void RunSweeps(benchmark::State& state, const Plan& plan) {
  if (plan.info.stepCount == 0) {
    state.SkipWithError("the simulated unit did not open");
    return;
  }
  wz::SweepEngine50C engine(&plan.info, &plan.settings);
  std::vector<int16_t> pair(wz::kSamplesPerPair);
  uint32_t x = 12345;
  for (int16_t& s : pair) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 8);
  }
  const int64_t blocks = static_cast<int64_t>(plan.info.blocksPerStep) * plan.info.stepCount;
  const int64_t pairs = blocks / wz::kBlocksPerPair;
  std::vector<float> min(static_cast<size_t>(plan.info.sweepLength));
  std::vector<float> max(min.size());
  int blockIndex = 0;
  for (auto _ : state) {
    for (int64_t p = 0; p < pairs; ++p) blockIndex = engine.Store(pair.data(), plan.info.blocksPerStep, blockIndex);
    engine.GetSweep(min.data(), max.data(), plan.corrections);
    benchmark::DoNotOptimize(max.data());
  }
  const double seconds = static_cast<double>(blocks) * wz::kSamplesPerBlock / wz::kSampleRate;
  state.counters["realtime_factor"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps"] = plan.info.stepCount;
  state.counters["fft_size"] = plan.info.fftSize;
  state.counters["blocks_per_step"] = plan.info.blocksPerStep;
}

void BM_DefaultSweep(benchmark::State& state) {
  static const Plan plan = MakePlan([](int32_t) {});
  RunSweeps(state, plan);
}
BENCHMARK(BM_DefaultSweep)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_FullSpan(benchmark::State& state) {
  static const Plan plan = MakePlan([](int32_t d) {
    wzConfigureCenterSpan(d, (9e3 + 6.4e9) / 2, 6.4e9 - 9e3);
    wzConfigureSweepCoupling(d, 300e3, 300e3, 0.001, 1, 0);
  });
  RunSweeps(state, plan);
}
BENCHMARK(BM_FullSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Rbw1kHz(benchmark::State& state) {
  static const Plan plan = MakePlan([](int32_t d) {
    wzConfigureCenterSpan(d, 1e9, 20e6);
    wzConfigureSweepCoupling(d, 1e3, 1e3, 0.001, 1, 0);
  });
  RunSweeps(state, plan);
}
BENCHMARK(BM_Rbw1kHz)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
