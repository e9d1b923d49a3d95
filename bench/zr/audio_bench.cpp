// The audio engine's chain per audio block (100000 I/Q samples at 3.125 MS/s
// in, 1000 audio samples out) for AM, FM and upper sideband, as a real-time
// factor against the I/Q stream's rate. The I/Q source hands out a prepared
// block at once, so the time is the chain's own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/copy.h"
#include "zr/engines/audio/audio_engine.h"

using namespace zr;

namespace {

class PreparedIQ final : public IQEngineInterface {
 public:
  PreparedIQ() : IQEngineInterface(IQSettings{}), block_(AudioEngine::kIQBlock) {
    for (size_t n = 0; n < block_.size(); ++n) {
      const double phase = 2.0 * std::numbers::pi * 1000.0 / AudioEngine::kIQRate * static_cast<double>(n);
      block_[n] = {static_cast<float>(0.1 * std::cos(phase)), static_cast<float>(0.1 * std::sin(phase))};
    }
  }
  ZrStatus GetIQ(IQPacket* packet) override {
    DSP::Copy_32fc(block_.data(), static_cast<Cplx32f*>(packet->data), packet->count);
    return zrNoError;
  }
  float GetIQScalar() const override { return 1.0f; }
  void Interrupt() override {}  // no fetch ever waits

 private:
  std::vector<Cplx32f> block_;
};

void BM_AudioChain(benchmark::State& state) {
  PreparedIQ iq;
  AudioSettings settings;
  settings.audioType = static_cast<ZrAudioType>(state.range(0));
  AudioEngine engine(iq, settings);
  std::vector<float> audio(1000);
  for (auto _ : state) {
    engine.GetAudio(audio.data());
    benchmark::DoNotOptimize(audio.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * AudioEngine::kIQBlock);
  state.counters["realtime_factor"] = benchmark::Counter(AudioEngine::kIQBlock / AudioEngine::kIQRate,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AudioChain)
    ->Arg(zrAudioTypeAM)
    ->Arg(zrAudioTypeFM)
    ->Arg(zrAudioTypeUSB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
