// The audio engine on modulated carriers from the simulated stream: each
// demodulator recovers its tone, the wrong sideband does not, and a retune
// while the engine runs moves it to another carrier.

#include "wz/engines/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <numeric>
#include <thread>
#include <vector>

#include "sim/wz/modulated_tone.h"
#include "wz/tests/audio/tone_level.h"
#include "wz/core/model/sampling.h"

namespace {

using sim::wz::Modulation;
using sim::wz::ModulatedTone;
using wz::AudioEngine;

constexpr double kTuned = 100e6;
constexpr double kIFCentre = 20e6;  // where the receiver puts the tuned frequency

using wz_test::ToneLevel;

// Feeds the engine transfers of the sources' sum on a thread of its own
// until stopped, never dropping one: a full store is retried. The sources
// repeat after their common period, so one period is built up front (with
// a transfer's worth of the next one after it) and every transfer is a
// stretch of it: building each transfer sample by sample cost more than the
// engine's own work under the sanitizers.
class StreamFeeder {
 public:
  StreamFeeder(AudioEngine& engine, std::vector<ModulatedTone> sources)
      : engine_(engine), period_(CommonPeriod(sources)), cycle_(OnePeriod(sources, period_)),
        thread_([this] { Run(); }) {}
  ~StreamFeeder() {
    stop_.store(true);
    thread_.join();
  }

 private:
  static std::uint64_t CommonPeriod(const std::vector<ModulatedTone>& sources) {
    std::uint64_t period = 1;
    for (const ModulatedTone& source : sources) {
      EXPECT_GT(source.Period(), 0u) << "a source that never repeats";
      period = std::lcm(period, std::max<std::uint64_t>(source.Period(), 1));
    }
    return period;
  }

  static std::vector<int16_t> OnePeriod(std::vector<ModulatedTone>& sources, std::uint64_t period) {
    std::vector<int16_t> cycle(period + AudioEngine::kTransferSamples, 0);
    for (ModulatedTone& source : sources) source.Add(cycle.data(), static_cast<int>(cycle.size()));
    return cycle;
  }

  void Run() {
    std::uint64_t position = 0;
    while (!stop_.load()) {
      const int16_t* transfer = cycle_.data() + position % period_;
      while (!stop_.load() && !engine_.Store(transfer)) std::this_thread::yield();
      position += AudioEngine::kTransferSamples;
    }
  }

  AudioEngine& engine_;
  const std::uint64_t period_;
  const std::vector<int16_t> cycle_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

wz::AudioConfig Config(int type, double centre) {
  wz::AudioConfig config;
  config.modulationType = type;
  config.centerFrequency = centre;
  config.ifBandwidth = 12000.0;
  config.highPassCutoff = 100.0;
  config.deemphasis = 1.0;  // keeps the FM tone's level
  return config;
}

// The tone level at `hz` against the strongest of a few other frequencies,
// in the block after the first (the filters' and levels' start-up).
double ToneContrast(AudioEngine& engine, double hz) {
  std::vector<float> audio(AudioEngine::kAudioBlock);
  for (int block = 0; block < 2; ++block) EXPECT_EQ(engine.Get(audio.data()), 0);
  double other = 0.0;
  for (double f : {hz * 0.5, hz * 1.7, hz * 2.5, 3700.0}) other = std::max(other, ToneLevel(audio, f));
  return ToneLevel(audio, hz) / std::max(other, 1e-30);
}

struct DemodCase {
  const char* name;
  Modulation modulation;
  int type;
};

TEST(EngineAudioTest, EachDemodulatorRecoversItsTone) {
  const DemodCase cases[] = {{"AM", Modulation::AM, 0},
                             {"FM", Modulation::FM, 1},
                             {"upper sideband", Modulation::UpperSideband, 2},
                             {"lower sideband", Modulation::LowerSideband, 3}};
  const double centre = kTuned + 100e3;
  for (const DemodCase& c : cases) {
    SCOPED_TRACE(c.name);
    AudioEngine engine(kTuned, Config(c.type, centre), false, false);
    StreamFeeder feeder(engine, {ModulatedTone(c.modulation, kIFCentre + 100e3, 1000.0, 0.3)});
    EXPECT_GT(ToneContrast(engine, 1000.0), 100.0);
  }
}

TEST(EngineAudioTest, OppositeSidebandIsRejected) {
  const double centre = kTuned + 100e3;
  AudioEngine engine(kTuned, Config(3, centre), false, false);
  StreamFeeder feeder(engine, {ModulatedTone(Modulation::UpperSideband, kIFCentre + 100e3, 1000.0, 0.3)});
  std::vector<float> audio(AudioEngine::kAudioBlock);
  for (int block = 0; block < 2; ++block) ASSERT_EQ(engine.Get(audio.data()), 0);
  const double rejected = ToneLevel(audio, 1000.0);
  // The same stream on the upper sideband.
  engine.UpdateSettings(Config(2, centre));
  for (int block = 0; block < 3; ++block) ASSERT_EQ(engine.Get(audio.data()), 0);
  EXPECT_GT(ToneLevel(audio, 1000.0), 100.0 * rejected);
}

TEST(EngineAudioTest, LiveRetuneMovesToTheOtherCarrier) {
  const double first = kTuned + 100e3;
  const double second = kTuned - 2.5e6;
  AudioEngine engine(kTuned, Config(0, first), false, false);
  StreamFeeder feeder(engine, {ModulatedTone(Modulation::AM, kIFCentre + 100e3, 1000.0, 0.3),
                               ModulatedTone(Modulation::AM, kIFCentre - 2.5e6, 2200.0, 0.3)});
  EXPECT_GT(ToneContrast(engine, 1000.0), 100.0);

  // Two records before the next block: the second one wins, clamped.
  wz::AudioConfig stale = Config(1, first);
  engine.UpdateSettings(stale);
  wz::AudioConfig retune = Config(0, second);
  retune.ifBandwidth = 400e3;
  engine.UpdateSettings(retune);
  std::vector<float> audio(AudioEngine::kAudioBlock);
  while (engine.ActiveSettings().centerFrequency != second) ASSERT_EQ(engine.Get(audio.data()), 0);
  EXPECT_EQ(engine.ActiveSettings().modulationType, 0);
  EXPECT_EQ(engine.ActiveSettings().ifBandwidth, 250e3);
  // The channel ring still holds samples of the first carrier.
  for (int block = 0; block < 2; ++block) ASSERT_EQ(engine.Get(audio.data()), 0);
  EXPECT_GT(ToneContrast(engine, 2200.0), 100.0);
}

TEST(EngineAudioTest, RetuneOnAMirroredBandStaysMirrored) {
  // The band mirrors the spectrum about 20 MHz: RF above the tuned
  // frequency lies below 20 MHz in the stream.
  const double first = kTuned + 100e3;
  const double second = kTuned - 200e3;
  AudioEngine engine(kTuned, Config(0, first), true, false);
  // A decoy where the second channel would lie without the mirroring (the
  // demodulators normalise their level, so leakage alone would still sound).
  StreamFeeder feeder(engine, {ModulatedTone(Modulation::AM, kIFCentre - 100e3, 1000.0, 0.3),
                               ModulatedTone(Modulation::AM, kIFCentre + 200e3, 2200.0, 0.3),
                               ModulatedTone(Modulation::AM, kIFCentre - 200e3, 3700.0, 0.3)});
  EXPECT_GT(ToneContrast(engine, 1000.0), 100.0);
  engine.UpdateSettings(Config(0, second));
  std::vector<float> audio(AudioEngine::kAudioBlock);
  while (engine.ActiveSettings().centerFrequency != second) ASSERT_EQ(engine.Get(audio.data()), 0);
  for (int block = 0; block < 2; ++block) ASSERT_EQ(engine.Get(audio.data()), 0);
  EXPECT_GT(ToneContrast(engine, 2200.0), 100.0);
}

TEST(EngineAudioTest, SettingsAreClampedAndChannelsPlaced) {
  wz::AudioConfig config = Config(1, 0.0);
  config.ifBandwidth = 100.0;
  config.highPassCutoff = 8000.0;
  config.lowPassCutoff = 20000.0;
  config.deemphasis = 500.0;
  AudioEngine::CheckSettings(config);
  EXPECT_EQ(config.ifBandwidth, 500.0);
  EXPECT_EQ(config.highPassCutoff, 1000.0);
  EXPECT_EQ(config.lowPassCutoff, 12000.0);
  EXPECT_EQ(config.deemphasis, 100.0);

  EXPECT_DOUBLE_EQ(AudioEngine::ChannelCentre(100.1e6, 100e6, false), 0.25125);
  EXPECT_DOUBLE_EQ(AudioEngine::ChannelCentre(100.1e6, 100e6, true), 0.24875);
  // Band zero: the tone lands the channel on 20 MHz to within half a
  // transfer bin.
  EXPECT_DOUBLE_EQ(AudioEngine::BandZeroTone(10e6), 0.125);
  EXPECT_NEAR(3e6 / wz::kSampleRate + AudioEngine::BandZeroTone(3e6), 0.25,
              0.5 / AudioEngine::kTransferSamples);
}

TEST(EngineAudioTest, StoppingReleasesAWaitingReader) {
  // No stream: the reader waits until the engine stops.
  AudioEngine engine(kTuned, Config(0, kTuned), false, false);
  std::atomic<int> status{1};
  std::vector<float> audio(AudioEngine::kAudioBlock, 7.0f);
  std::thread reader([&] { status.store(engine.Get(audio.data())); });
  engine.Stop();
  reader.join();
  EXPECT_LT(status.load(), 0);
  EXPECT_LT(engine.Get(audio.data()), 0);
  EXPECT_EQ(audio[0], 7.0f);
}

}  // namespace
