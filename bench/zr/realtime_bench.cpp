// The software real-time engine's two processing stages as a real-time factor
// against the instrument's 50 MS/s stream: the FFT thread's work (16-bit
// block into the I/Q ring, windowed FFTs at 50 % overlap, power of the
// trace's points) and the accumulation thread's (traces, display units, pixel
// rows, hit counting and the frame's density and persistence images), each on
// one core, at the FFT lengths of a 40 MHz span at 100 kHz, 30 kHz and
// 1.5 kHz RBW. Beside them, a raw FFTW plan running the same transforms: the
// bound the FFT stage works against.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/types.h"
#include "platform/ne10/fftw_plan_cache.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/sampling.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/engines/realtime/sw_realtime_engine.h"
#include "instrument/engines/realtime/realtime_stages.h"

using namespace zr;

namespace {


// A software real-time plan for a 40 MHz span at `rbw`, on a unit with
// neutral calibration.
struct BenchPlan {
  explicit BenchPlan(double rbw) : frontEnd(corrections, false) {
    SetDefaults(settings);
    settings.span = 40e6;
    settings.rbw = rbw;
    SweepPlanDevice device;
    device.gpioWord = &gpioWord;
    device.corrections = &corrections;
    device.frontEnd = &frontEnd;
    plan = PlanSWRealTime(device, settings);
  }
  Corrections corrections;
  FrontEnd frontEnd;
  uint32_t gpioWord = 0;
  ZrRealTimeSettings settings{};
  SWRealTimePlan plan;
};

// One 1 MiB block of the unit's I/Q: a tone in noise.
std::vector<Cplx16s> RawBlock() {
  std::vector<Cplx16s> raw(instrument::RealTimeIQRing::kBlockSamples);
  uint32_t x = 12345;
  for (size_t i = 0; i < raw.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const double phase = 0.0123 * static_cast<double>(i);
    raw[i] = {static_cast<int16_t>(3000 * std::cos(phase) + static_cast<int16_t>(x >> 16) / 256),
              static_cast<int16_t>(3000 * std::sin(phase) + static_cast<int16_t>(x) / 256)};
  }
  return raw;
}

void SetRealTimeFactor(benchmark::State& state, double signalSeconds) {
  state.SetItemsProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) *
                                               signalSeconds * kBaseSampleRate));
  state.counters["realtime_factor"] =
      benchmark::Counter(signalSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The FFT thread's work on one block: it enters the ring, and every window
// it completes is transformed.
void BM_RealTimeSWSpectra(benchmark::State& state) {
  const BenchPlan p(static_cast<double>(state.range(0)));
  const instrument::RealTimeSetup& setup = p.plan.setup;
  const int points = p.settings.sweepSize;
  instrument::RealTimeIQRing ring;
  instrument::RealTimeSpectrum spectrum(ConvertNativeWindowType(p.settings.window), setup, points);
  const std::vector<Cplx16s> raw = RawBlock();
  std::vector<float> power(static_cast<size_t>(points));
  const int hop = setup.fftSize / 2;
  for (auto _ : state) {
    ring.Store(raw.data());
    while (ring.Available() >= setup.fftSize) {
      spectrum.Compute(ring.Window(), power.data());
      ring.Consume(hop);
    }
    benchmark::DoNotOptimize(power.data());
  }
  state.SetLabel("N " + std::to_string(setup.fftSize));
  SetRealTimeFactor(state, instrument::RealTimeIQRing::kBlockSamples / kBaseSampleRate);
}
BENCHMARK(BM_RealTimeSWSpectra)->Arg(100000)->Arg(30000)->Arg(1500)->Unit(benchmark::kMillisecond);

// The FFTs of one block alone, through a raw FFTW plan of the same length and
// placement as the engine's, made with FFTW_MEASURE on aligned arrays.
void BM_RawFftwSameTransforms(benchmark::State& state) {
  const BenchPlan p(static_cast<double>(state.range(0)));
  const int n = p.plan.setup.fftSize;
  const int transforms = instrument::RealTimeIQRing::kBlockSamples / (n / 2);
  fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n));
  platform::fftw::UseThreadSafePlanners();
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  for (int i = 0; i < n; ++i) in[i][0] = in[i][1] = 1e-3f * static_cast<float>(i % 17);
  for (auto _ : state) {
    for (int k = 0; k < transforms; ++k) fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.SetLabel("N " + std::to_string(n));
  SetRealTimeFactor(state, instrument::RealTimeIQRing::kBlockSamples / kBaseSampleRate);
}
BENCHMARK(BM_RawFftwSameTransforms)
    ->Arg(100000)
    ->Arg(30000)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond);

// The accumulation thread's work on one frame: F spectra, then the images.
void BM_RealTimeSWFrames(benchmark::State& state) {
  const BenchPlan p(static_cast<double>(state.range(0)));
  const instrument::RealTimeSetup& setup = p.plan.setup;
  const int points = p.settings.sweepSize;
  const int spectraPerSecond = static_cast<int>(kBaseSampleRate / (setup.fftSize / 2));
  const int fftsPerFrame = spectraPerSecond / 30;
  instrument::RealTimeFrameParams params = FrameParams(p.settings, setup, p.plan.patch);
  params.fftsPerFrame = fftsPerFrame;
  instrument::RealTimeFrameBuilder builder(params);

  // A few distinct spectra of noise and a tone, taken in turn.
  constexpr int kDistinct = 16;
  std::vector<float> spectra(static_cast<size_t>(kDistinct) * points);
  uint32_t x = 777;
  for (size_t i = 0; i < spectra.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    spectra[i] = 1e-9f * static_cast<float>(1 + (x >> 24)) + (i % points == 100 ? 1e-3f : 0.0f);
  }
  const int cells = builder.Cells();
  std::vector<float> minTrace(points), maxTrace(points);
  std::vector<int32_t> density[2] = {std::vector<int32_t>(cells), std::vector<int32_t>(cells)};
  std::vector<float> persistence[2] = {std::vector<float>(cells), std::vector<float>(cells)};
  int frame = 0;
  for (auto _ : state) {
    for (int k = 0; k < fftsPerFrame; ++k)
      builder.Add(&spectra[static_cast<size_t>(k % kDistinct) * points]);
    const int out = frame++ % 2;
    builder.Finish({minTrace.data(), maxTrace.data(), density[out].data(), persistence[out].data()},
                   {density[1 - out].data(), persistence[1 - out].data()});
    benchmark::DoNotOptimize(persistence[out].data());
  }
  state.SetLabel("N " + std::to_string(setup.fftSize) + ", " + std::to_string(points) +
                 " points, " + std::to_string(fftsPerFrame) + " spectra per frame");
  SetRealTimeFactor(state,
                    static_cast<double>(fftsPerFrame) * (setup.fftSize / 2) / kBaseSampleRate);
}
BENCHMARK(BM_RealTimeSWFrames)->Arg(100000)->Arg(30000)->Arg(1500)->Unit(benchmark::kMillisecond);

}  // namespace
