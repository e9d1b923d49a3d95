// The audio engine as a real-time factor against the unit's 80 MS/s: a
// feeder stores transfers of an FM carrier as fast as the engine takes
// them, and each iteration reads one 4096-sample audio block, the product
// of 10,240,000 stream samples (128 ms). The feeder's 16-bit conversion is
// part of the engine's work on the data path and is counted with it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sim/wz/modulated_tone.h"
#include "wz/engines/audio/audio_engine.h"
#include "wz/core/model/sampling.h"

namespace {

// 40,000 channel samples at 80 MHz / 256.
constexpr double kStreamSamplesPerBlock = 40000.0 * 256.0;

void BM_EngineAudio(benchmark::State& state) {
  wz::AudioConfig config;
  config.modulationType = static_cast<int32_t>(state.range(0));
  config.centerFrequency = 100.1e6;
  config.ifBandwidth = 12000.0;
  wz::AudioEngine engine(100e6, config, false, false);

  // One transfer built outside the timed loop and stored again and again.
  std::vector<int16_t> transfer(wz::AudioEngine::kTransferSamples);
  sim::wz::ModulatedTone(sim::wz::Modulation::FM, 20.1e6, 1000.0, 0.3)
      .Add(transfer.data(), wz::AudioEngine::kTransferSamples);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop.load()) {
      if (!engine.Store(transfer.data())) std::this_thread::yield();
    }
  });

  // Four blocks (136 transfers, past one pass over the input store) first,
  // so that the figure is the steady stream's.
  std::vector<float> audio(wz::AudioEngine::kAudioBlock);
  for (int block = 0; block < 4; ++block) engine.Get(audio.data());
  for (auto _ : state) benchmark::DoNotOptimize(engine.Get(audio.data()));
  stop.store(true);
  feeder.join();
  state.counters["realtime_factor"] = benchmark::Counter(kStreamSamplesPerBlock / wz::kSampleRate,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
// AM, FM, upper sideband.
BENCHMARK(BM_EngineAudio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
