// The real-time engine's per-spectrum work as real-time factors against the
// unit's 80 MS/s: one windowed FFT of the stream and its power (the FFT
// thread), and adding that spectrum to the frame, with the frame's images
// at its end (the accumulation thread), at the smallest and largest FFTs of
// the real-time RBWs, hop half an FFT. Each stage keeps up when its factor
// is above 1.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/wz/adc_realtime_counter.h"
#include "wz/engines/realtime/realtime_plan.h"
#include "wz/engines/realtime/realtime_geometry.h"
#include "wz/engines/realtime/realtime_real_spectrum.h"
#include "instrument/engines/realtime/realtime_slot.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace {

struct Frame {
  wz::Settings50A settings;
  wz::SweepInfo info;
  wz::RealTimeGeometry geometry;
};

// A 20 MHz real-time frame at `rbw`.
Frame PlanFrame(double rbw) {
  Frame f;
  f.settings.center = 1e9;
  f.settings.span = 20e6;
  f.settings.rbw = rbw;
  wz::PlanRealTime(f.settings, 1.0, wz::kRealTime50A, f.info);
  f.geometry = wz::ComputeRealTimeGeometry(f.settings, f.info, false);
  return f;
}

void BM_RealTimeSpectrum(benchmark::State& state) {
  const Frame f = PlanFrame(static_cast<double>(state.range(0)));
  const int points = f.geometry.imageWidth * f.geometry.binsPerColumn;
  wz::RealTimeRealSpectrum spectrum(f.info.zeroFillCount, f.geometry, points);
  std::vector<float> samples(static_cast<size_t>(f.geometry.fftSize));
  for (size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<float>(0.3 * std::cos(2 * std::numbers::pi * 0.2501 * static_cast<double>(n)));
  }
  std::vector<float> power(static_cast<size_t>(points));
  for (auto _ : state) {
    spectrum.Compute(samples.data(), power.data());
    benchmark::DoNotOptimize(power.data());
  }
  SetRealTime(state, f.geometry.hop);
  state.counters["fft_size"] = f.geometry.fftSize;
  state.counters["points"] = points;
}
BENCHMARK(BM_RealTimeSpectrum)->Arg(631250)->Arg(2466)->Unit(benchmark::kMicrosecond);

void BM_RealTimeFrameAccumulation(benchmark::State& state) {
  const Frame f = PlanFrame(static_cast<double>(state.range(0)));
  const wz::RealTimeGeometry& g = f.geometry;
  instrument::RealTimeFrameParams params;
  params.range = 100.0;
  params.points = g.imageWidth * g.binsPerColumn;
  params.frameWidth = g.imageWidth;
  params.binsPerColumn = g.binsPerColumn;
  params.fftsPerFrame = g.fftsPerFrame;
  instrument::RealTimeFrameBuilder builder(params);
  instrument::RealTimeSlot slots[2];
  for (instrument::RealTimeSlot& slot : slots) slot.Allocate(params.points, builder.Cells());
  std::vector<float> power(static_cast<size_t>(params.points));
  for (size_t i = 0; i < power.size(); ++i) power[i] = 1e-6f * static_cast<float>(1 + i % 97);
  int slot = 0;
  for (auto _ : state) {
    if (builder.Add(power.data())) {
      instrument::RealTimeSlot& out = slots[slot];
      const instrument::RealTimeSlot& previous = slots[1 - slot];
      builder.Finish({out.minTrace.data(), out.maxTrace.data(), out.density.data(), out.persistence.data()},
                     {previous.density.data(), previous.persistence.data()});
      slot = 1 - slot;
    }
  }
  SetRealTime(state, g.hop);
}
BENCHMARK(BM_RealTimeFrameAccumulation)->Arg(631250)->Arg(2466)->Unit(benchmark::kMicrosecond);

}  // namespace
