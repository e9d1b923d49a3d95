// The audio engine against a simulated unit whose stream runs free: each
// demodulation recovers the modulating tone (the sidebands only their own),
// a failed read reports -11 from then on, and destruction releases a waiting
// getter.

#include "kq/engines/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/tests/engines/iq/stream_fixture.h"

namespace kq_test {
namespace {

constexpr double kAudioRate = kq::kSampleRateHz / 16;
// A KQ30: its calibration keeps the timebase exact, as the simulated unit's
// clock is, so audio frequencies come out exactly.
constexpr double kCenter = 100.0e6;

// The frequency of the strongest tone of a real block, from the spacing of
// its first and last upward zero crossings (exact to a fraction of a cycle
// over the block).
double ToneFrequencyHz(const std::vector<float>& x, double rate) {
  int first = -1;
  int last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * rate / (last - first);
}

double Rms(const std::vector<float>& x) {
  double power = 0.0;
  for (const float v : x) power += static_cast<double>(v) * v;
  return std::sqrt(power / static_cast<double>(x.size()));
}

class AudioEngineTest : public StreamFixture {
 protected:
  std::unique_ptr<kq::AudioEngine> Start(int type, std::vector<sim::kq::Tone> tones) {
    kq::DeviceInterface& link = OpenUnit(true, std::move(tones));
    kq::AudioSettings audio;
    audio.demodType = type;
    audio.centerFreq = kCenter;
    audio.ifBandwidth = 20000.0;
    audio.lowPassCutoff = 8000.0;
    audio.highPassCutoff = 100.0;
    audio.audioParam = 75.0;
    EXPECT_EQ(settings_.SetAudio(audio), kqNoError);
    SetUpStream(link, kCenter);
    return std::make_unique<kq::AudioEngine>(
        kq::EngineHost{&settings_, nullptr, &link, &corrections_, nullptr, &info_});
  }

  // The fourth block, when the filters and the level control have settled.
  static std::vector<float> SettledBlock(kq::AudioEngine& engine) {
    std::vector<float> block(kq::AudioEngine::kAudioBlock);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.GetSweep(block.data(), block.data()), kqNoError);
    return block;
  }
};

struct DemodCase {
  std::string name;
  int type;
  sim::kq::Tone tone;
  double audioHz;  // 0: the block is (nearly) silent
};

class AudioEngineModes : public AudioEngineTest, public ::testing::WithParamInterface<DemodCase> {};

TEST_P(AudioEngineModes, RecoversTheModulatingTone) {
  const DemodCase& c = GetParam();
  std::unique_ptr<kq::AudioEngine> engine = Start(c.type, {c.tone});
  const std::vector<float> audio = SettledBlock(*engine);
  if (c.audioHz > 0.0) {
    EXPECT_NEAR(ToneFrequencyHz(audio, kAudioRate), c.audioHz, c.audioHz * 0.01);
    EXPECT_GT(Rms(audio), 0.05);
  } else {
    EXPECT_LT(Rms(audio), 0.01);
  }
}

sim::kq::Tone Carrier(double offset, double modulationHz = 0.0, double amDepth = 0.0, double fmDeviation = 0.0) {
  return sim::kq::Tone{kCenter + offset, 0.1, modulationHz, amDepth, fmDeviation};
}

INSTANTIATE_TEST_SUITE_P(
    Demodulations, AudioEngineModes,
    ::testing::Values(DemodCase{"am", 0, Carrier(0.0, 1000.0, 0.5), 1000.0},
                      DemodCase{"fm", 1, Carrier(0.0, 1000.0, 0.0, 3000.0), 1000.0},
                      DemodCase{"upper_sideband", 2, Carrier(3000.0), 3000.0},
                      DemodCase{"lower_sideband", 3, Carrier(-3000.0), 3000.0},
                      DemodCase{"upper_rejects_below", 2, Carrier(-3000.0), 0.0},
                      DemodCase{"lower_rejects_above", 3, Carrier(3000.0), 0.0},
                      DemodCase{"type_4_is_silent", 4, Carrier(0.0, 1000.0, 0.5), 0.0}),
    [](const ::testing::TestParamInfo<DemodCase>& info) { return info.param.name; });

TEST_F(AudioEngineTest, AFailedReadGivesUSBErrorFromThenOn) {
  std::unique_ptr<kq::AudioEngine> engine = Start(0, {Carrier(0.0, 1000.0, 0.5)});
  std::vector<float> block(kq::AudioEngine::kAudioBlock);
  ASSERT_EQ(engine->GetSweep(block.data(), block.data()), kqNoError);
  Unit().LimitDataBytes(0);
  kqStatus status = kqNoError;
  for (int i = 0; i < 1000 && status == kqNoError; ++i) status = engine->GetSweep(block.data(), block.data());
  EXPECT_EQ(status, kqUSBCommErr);
  Unit().LimitDataBytes(-1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine->GetSweep(block.data(), block.data()), kqUSBCommErr) << i;
}

// A getter inside the call when the engine goes returns (with a block, or
// with -666 when it was still waiting) and the destructor joins.
TEST_F(AudioEngineTest, DestructionReleasesAWaitingGetter) {
  std::unique_ptr<kq::AudioEngine> engine = Start(0, {Carrier(0.0, 1000.0, 0.5)});
  std::vector<float> block(kq::AudioEngine::kAudioBlock);
  // Read the ring empty first, so that the getter below is likely to wait.
  for (int i = 0; i < kq::AudioEngine::kRingBlocks + 1; ++i) engine->GetSweep(block.data(), block.data());
  const kqStatus status =
      DestroyWhileWaiting(engine, [&](kq::AudioEngine& e) { return e.GetSweep(block.data(), block.data()); });
  EXPECT_TRUE(status == kqNoError || status == kqUnknownErr) << status;
}

}  // namespace
}  // namespace kq_test
