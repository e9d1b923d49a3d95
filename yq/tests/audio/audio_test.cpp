// The audio engine: AM, FM, upper and lower sideband and CW heard from
// modulated tones of the simulated YQ70 through a real I/Q streaming engine
// (the plan and both engines built directly on an opened device); and, over
// a scripted I/Q source, how losses and the end of the I/Q stream reach the
// caller.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/yq/modulating_source.h"
#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/engines/audio/audio_engine.h"
#include "yq/engines/engine_factory.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

constexpr int kBlock = 1000;
constexpr double kAudioRate = 30000.0;

// Fraction of the block's power in the component at `hz`.
double ToneFraction(const std::vector<float>& x, double hz) {
  std::complex<double> sum = 0.0;
  double power = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz / kAudioRate * static_cast<double>(n));
    power += static_cast<double>(x[n]) * x[n];
  }
  const double amplitude = 2.0 * std::abs(sum) / static_cast<double>(x.size());
  return power == 0.0 ? 0.0 : amplitude * amplitude / 2.0 / (power / static_cast<double>(x.size()));
}

double Rms(const std::vector<float>& x) {
  double power = 0.0;
  for (const float v : x) power += static_cast<double>(v) * v;
  return std::sqrt(power / static_cast<double>(x.size()));
}

class AudioTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(modulator_);
    // Powers the unit on and takes the temperature the corrections use.
    ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    ASSERT_EQ(yqAbort(handle_), yqNoError);
    device_ = yq::Devices().At(handle_);
    ASSERT_NE(device_, nullptr);
  }

  void TearDown() override {
    audio_.reset();  // reads from the I/Q engine
    iq_.reset();
    DeviceTest::TearDown();
  }

  std::shared_ptr<sim::yq::SignalSource> carrier_ = std::make_shared<sim::yq::SignalSource>();
  std::shared_ptr<sim::yq::ModulatingSource> modulator_ = std::make_shared<sim::yq::ModulatingSource>(carrier_);
  int handle_ = -1;
  yq::Device* device_ = nullptr;
  std::unique_ptr<yq::IQEngineInterface> iq_;
  std::unique_ptr<yq::AudioEngine> audio_;
};

constexpr double kCentre = 1e9;
using Kind = sim::yq::Modulation::Kind;

struct DemodCase {
  const char* name;
  YqAudioType type;
  double carrierOffset;  // Hz from the centre
  std::optional<sim::yq::Modulation> modulation;
  double audioHz;  // 0: the engine must stay silent
  double rms;      // of the audio
};

void PrintTo(const DemodCase& c, std::ostream* os) { *os << c.name; }

// AM: the depth's share of the envelope. FM: the phase step at the peak
// deviation x 160,000 / IF bandwidth, through the 75 us de-emphasis
// (-3 dB at 0.3275 / 75 of 480 kS/s). Sidebands: normalised to the tone.
const double kUnitTone = std::numbers::sqrt2 / 2.0;
const double kFMPeak = 2.0 * std::numbers::pi * 5000.0 / yq::AudioEngine::kIQRate * 160000.0 / 200000.0 /
                       std::hypot(1.0, 1000.0 / (0.3275 / 75.0 * yq::AudioEngine::kIQRate));

const DemodCase kDemodCases[] = {
    {"AM", yqAudioTypeAM, 0.0, sim::yq::Modulation{Kind::kAM, 1000.0, 0.5}, 1000.0, 0.5 * kUnitTone},
    {"FM", yqAudioTypeFM, 0.0, sim::yq::Modulation{Kind::kFM, 1000.0, 5000.0}, 1000.0, kFMPeak * kUnitTone},
    {"USB", yqAudioTypeUSB, 1500.0, std::nullopt, 1500.0, kUnitTone},
    {"LSB", yqAudioTypeLSB, -1500.0, std::nullopt, 1500.0, kUnitTone},
    {"CW", yqAudioTypeCW, 0.0, std::nullopt, yq::AudioEngine::kCWOffsetHz, kUnitTone},
    {"USBOfALowerTone", yqAudioTypeUSB, -1500.0, std::nullopt, 0.0, 0.0},
    {"LSBOfAnUpperTone", yqAudioTypeLSB, 1500.0, std::nullopt, 0.0, 0.0},
};

class AudioDemodTest : public AudioTest, public ::testing::WithParamInterface<DemodCase> {};

TEST_P(AudioDemodTest, HearsTheModulatingTone) {
  const DemodCase& c = GetParam();
  carrier_->SetTones({{kCentre + c.carrierOffset, -20.0}});
  modulator_->SetModulation(c.modulation);
  yq::AudioSettings settings;
  settings.centerFreq = kCentre;
  settings.audioType = c.type;
  yq::IQSettings iqSettings;
  ASSERT_EQ(yq::BuildAudioEngine(*device_, {}, iqSettings, settings, iq_, audio_), yqNoError);
  EXPECT_DOUBLE_EQ(iqSettings.centerFreq, kCentre + (c.type == yqAudioTypeCW ? 520.0 : 0.0));
  EXPECT_DOUBLE_EQ(iqSettings.sampleRate, yq::AudioEngine::kIQRate);

  // The filters, the gain levels and the de-emphasis settle over the first
  // blocks; the I/Q engine may drop a block when the host falls behind the
  // unpaced unit, so the tone is judged by the median block.
  constexpr int kSettleBlocks = 16;
  constexpr int kMeasuredBlocks = 5;
  std::vector<float> block(kBlock);
  for (int i = 0; i < kSettleBlocks; ++i) ASSERT_GE(audio_->GetAudio(block.data()), yqNoError);
  std::vector<double> fractions, levels;
  for (int i = 0; i < kMeasuredBlocks; ++i) {
    ASSERT_GE(audio_->GetAudio(block.data()), yqNoError);
    fractions.push_back(c.audioHz > 0.0 ? ToneFraction(block, c.audioHz) : 0.0);
    levels.push_back(Rms(block));
  }
  std::sort(fractions.begin(), fractions.end());
  std::sort(levels.begin(), levels.end());
  if (c.audioHz > 0.0) {
    EXPECT_GT(fractions[kMeasuredBlocks / 2], 0.99) << "the audio is the modulating tone";
    EXPECT_NEAR(levels[kMeasuredBlocks / 2], c.rms, c.rms * 0.05);
  } else {
    EXPECT_LT(levels[kMeasuredBlocks / 2], kUnitTone * 0.001) << "the other sideband is suppressed";
  }
}

INSTANTIATE_TEST_SUITE_P(Types, AudioDemodTest, ::testing::ValuesIn(kDemodCases),
                         [](const ::testing::TestParamInfo<DemodCase>& info) { return std::string(info.param.name); });

// The record's audio type is followed while the engine runs: the upper
// sideband's tone goes quiet once the engine listens to the lower one.
TEST_F(AudioTest, AudioTypeChangeTakesEffectWhileRunning) {
  carrier_->SetTones({{kCentre + 1500.0, -20.0}});
  yq::AudioSettings settings;
  settings.centerFreq = kCentre;
  settings.audioType = yqAudioTypeUSB;
  yq::IQSettings iqSettings;
  ASSERT_EQ(yq::BuildAudioEngine(*device_, {}, iqSettings, settings, iq_, audio_), yqNoError);
  std::vector<float> block(kBlock);
  for (int i = 0; i < 12; ++i) ASSERT_GE(audio_->GetAudio(block.data()), yqNoError);
  EXPECT_GT(Rms(block), 0.5);
  settings.audioType = yqAudioTypeLSB;
  audio_->FollowSettings(settings);
  // Blocks demodulated before the change may still wait in the ring; the
  // filters then carry the last of the tone for a block.
  double quietest = 1.0;
  for (int i = 0; i < 40 && quietest > 0.001; ++i) {
    ASSERT_GE(audio_->GetAudio(block.data()), yqNoError);
    quietest = std::min(quietest, Rms(block));
  }
  EXPECT_LT(quietest, 0.001);
}

// An I/Q engine that delivers a carrier (`cycles` per sample from the
// carrier frequency) from a script: a status per fetch, then the end of the
// stream.
class ScriptedIQ final : public yq::IQEngineInterface {
 public:
  explicit ScriptedIQ(std::vector<YqStatus> statuses, double cycles = 0.0)
      : statuses_(std::move(statuses)), cycles_(cycles) {}

  YqStatus GetIQ(void* data, int count, double*, int, int64_t*, YqBool, int* sampleLoss, int*) override {
    std::lock_guard lock(mutex_);
    auto* iq = static_cast<Cplx32f*>(data);
    for (int i = 0; i < count; ++i, ++sample_) {
      const std::complex<double> x = std::polar(0.1, 2.0 * std::numbers::pi * cycles_ * static_cast<double>(sample_));
      iq[i] = {static_cast<float>(x.real()), static_cast<float>(x.imag())};
    }
    if (sampleLoss != nullptr) *sampleLoss = 0;
    const YqStatus status = fetches_ < statuses_.size() ? statuses_[fetches_] : yqConnectionLostErr;
    ++fetches_;
    if (fetches_ > statuses_.size()) done_.notify_all();
    return status;
  }
  float GetIQScalar() const override { return 1.0f; }
  void Interrupt() override {}  // no fetch ever waits

  // Until the fetch after the script has failed: every block is published.
  void AwaitEnd() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return fetches_ > statuses_.size(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  const std::vector<YqStatus> statuses_;
  const double cycles_;
  size_t fetches_ = 0;
  int64_t sample_ = 0;
};

TEST(AudioStatusTest, LossesAreReportedOnceAndTheStreamsEndIsPassedOn) {
  // Block 2 comes with the I/Q engine's loss warning; then the unit is lost.
  ScriptedIQ iq({yqNoError, yqNoError, yqUncalData, yqNoError});
  yq::AudioSettings settings;
  settings.audioType = yqAudioTypeAM;
  yq::AudioEngine audio(iq, settings);
  iq.AwaitEnd();
  std::vector<float> block(kBlock);
  EXPECT_EQ(audio.GetAudio(block.data()), yqUncalData);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(audio.GetAudio(block.data()), yqNoError) << i;
  EXPECT_EQ(audio.GetAudio(block.data()), yqConnectionLostErr);
  EXPECT_EQ(audio.GetAudio(block.data()), yqConnectionLostErr);
}

TEST(AudioStatusTest, AReaderAWholeRingBehindIsToldOfTheGap) {
  // 40 blocks, then the end: the first 10 are overwritten before any is read.
  ScriptedIQ iq(std::vector<YqStatus>(40, yqNoError));
  yq::AudioEngine audio(iq, yq::AudioSettings{});
  iq.AwaitEnd();
  std::vector<float> block(kBlock);
  EXPECT_EQ(audio.GetAudio(block.data()), yqUncalData);
  for (int i = 1; i < 30; ++i) ASSERT_EQ(audio.GetAudio(block.data()), yqNoError) << i;
  EXPECT_EQ(audio.GetAudio(block.data()), yqConnectionLostErr);
}

// Each engine keeps its own demodulator state (FM phase, gain levels): an
// engine started after another has run hears the same stream the same way.
TEST(AudioStatusTest, EnginesKeepTheirOwnDemodulatorState) {
  constexpr int kBlocks = 12;
  for (const YqAudioType type : {yqAudioTypeAM, yqAudioTypeFM, yqAudioTypeUSB}) {
    yq::AudioSettings settings;
    settings.audioType = type;
    std::vector<std::vector<float>> heard[2];
    for (auto& blocks : heard) {
      ScriptedIQ iq(std::vector<YqStatus>(kBlocks, yqNoError), 0.01);
      yq::AudioEngine audio(iq, settings);
      iq.AwaitEnd();
      for (int i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(kBlock);
        ASSERT_EQ(audio.GetAudio(blocks.back().data()), yqNoError);
      }
    }
    EXPECT_EQ(heard[0], heard[1]) << "type " << type;
  }
}

}  // namespace
}  // namespace yq_test
