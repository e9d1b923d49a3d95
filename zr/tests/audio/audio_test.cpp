// The audio engine. Against a simulated ZR80A whose input carries a
// modulated carrier, through the plan (from an I/Q record left in 16-bit
// samples of the LTE rate family) and a real I/Q streaming engine: AM,
// FM, upper and lower sideband demodulation recover the 1 kHz tone at its
// level, each sideband demodulator rejects the other sideband, and the CW
// type turns a carrier at the centre into a 520 Hz tone. Against a
// synthetic I/Q source: GetAudio ends with the I/Q status when the stream
// fails and with -8 when the engine is destroyed while it waits, each engine
// keeps its own gain level, and a new demodulation type applies from the
// next block.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "zr/engines/audio/audio_engine.h"
#include "zr/tests/support/audio_measure.h"
#include "zr/tests/support/misc_unit.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr int kAudioBlock = 1000;
constexpr double kAudioToneHz = 1000.0;

// Skips `settle` blocks (filters and gain levels settling), then returns
// `blocks` blocks of audio.
std::vector<float> ReadAudio(AudioEngine& engine, int settle, int blocks) {
  std::vector<float> block(kAudioBlock);
  for (int i = 0; i < settle; ++i) EXPECT_EQ(engine.GetAudio(block.data()), zrNoError);
  std::vector<float> audio;
  for (int i = 0; i < blocks; ++i) {
    EXPECT_EQ(engine.GetAudio(block.data()), zrNoError);
    audio.insert(audio.end(), block.begin(), block.end());
  }
  return audio;
}

// ----------------------------------------------- the simulated instrument

using sim::zr::Modulation;

// In the band the unit reaches with its LO at 0 Hz.
constexpr double kAudioCentre = 60.1e6;
// The flat fixture calibration reads 3.01 dB below the input (
// FlatReading): this level gives carrier amplitude 0.1 in the I/Q stream,
// where the gain levels start.
constexpr double kCarrierDbm = -20.0 + sim::zr::IQStreamSynth::kFullScaleDbm + 3.0103;
constexpr double kAMIndex = 0.5;
constexpr double kFMDeviationHz = 5000.0;

struct DemodCase {
  const char* name;
  Modulation modulation;
  ZrAudioType type;
  double audioHz;    // where the recovered tone lies
  double amplitude;  // its expected amplitude
  double tolerance;  // absolute
};

// FM: the phase step per IF sample at the peak deviation, times 160 kHz over
// the IF bandwidth (200 kHz).
const double kFMAmplitude = 2.0 * std::numbers::pi * kFMDeviationHz / 312500.0 * 160000.0 / 200000.0;

const DemodCase kDemodCases[] = {
    {"AM", Modulation::kAM, zrAudioTypeAM, kAudioToneHz, kAMIndex, 0.01},
    {"FM", Modulation::kFM, zrAudioTypeFM, kAudioToneHz, kFMAmplitude, 0.001},
    // A sideband demodulator delivers its sideband's tone at full scale
    // (the gain level follows twice the envelope) and rejects the other.
    {"UpperSideband", Modulation::kUSB, zrAudioTypeUSB, kAudioToneHz, 1.0, 0.08},
    {"LowerSideband", Modulation::kLSB, zrAudioTypeLSB, kAudioToneHz, 1.0, 0.08},
    {"UpperRejectedByLower", Modulation::kUSB, zrAudioTypeLSB, kAudioToneHz, 0.0, 0.01},
    {"LowerRejectedByUpper", Modulation::kLSB, zrAudioTypeUSB, kAudioToneHz, 0.0, 0.01},
};

class AudioDemodTest : public MiscUnitTest, public ::testing::WithParamInterface<DemodCase> {
 protected:
  void SetUp() override {
    MiscUnitTest::SetUp();
    // The stream at a tenth of its rate, so that the host's decimation and
    // the audio chain keep up in sanitizer builds too: a stream they fall
    // behind loses samples, which no demodulator survives.
    sim::zr::IQStreamSynth::SetPacing(0.1);
    ConnectZR80A();
    audio_.center = kAudioCentre;
    // A de-emphasis corner far above the audio band: the FM case measures
    // the discriminator's scale.
    audio_.fmDeemphasis = 1.0;
    // An I/Q record left in 16-bit samples of the LTE family: the plan
    // must still stream the complex floats at 3.125 MS/s the chain reads.
    iq_.dataType = zrDataType16sc;
    iq_.sampleRateMode = zrIQStreamSampleRateLTE;
  }
  void Stop() override {
    audioEngine_.reset();
    iqEngine_.reset();
    sim::zr::IQStreamSynth::SetPacing(0.0);
  }

  void Configure() {
    ASSERT_EQ(
        BuildAudioEngineFromPlan(plan_->Record(), GPIOSwitchState{}, *iqHost_, iq_, audio_, iqEngine_, audioEngine_),
        zrNoError);
    ASSERT_NE(audioEngine_, nullptr);
  }

  IQSettings iq_;
  AudioSettings audio_;
  std::unique_ptr<IQEngineInterface> iqEngine_;
  std::unique_ptr<AudioEngine> audioEngine_;
};

TEST_P(AudioDemodTest, RecoversTheModulatingTone) {
  const DemodCase c = GetParam();
  const double depth = c.modulation == Modulation::kFM ? kFMDeviationHz : kAMIndex;
  Analyzer().SetModulatedCarrier(
      sim::zr::ModulatedCarrier{kAudioCentre, kCarrierDbm, c.modulation, kAudioToneHz, depth});
  audio_.audioType = c.type;
  Configure();
  EXPECT_DOUBLE_EQ(iq_.sampleRate, 3.125e6);
  EXPECT_EQ(iq_.dataType, zrDataType32fc);

  const std::vector<float> audio = ReadAudio(*audioEngine_, 4, 6);
  const double amplitude = AudioToneAmplitude(audio, c.audioHz);
  EXPECT_NEAR(amplitude, c.amplitude, c.tolerance);
  if (c.amplitude > 0.0) {
    // At its frequency: nothing comparable beside it.
    EXPECT_LT(AudioToneAmplitude(audio, c.audioHz - 250.0), 0.05 * amplitude);
    EXPECT_LT(AudioToneAmplitude(audio, c.audioHz + 250.0), 0.05 * amplitude);
  }
}

INSTANTIATE_TEST_SUITE_P(Modulations, AudioDemodTest, ::testing::ValuesIn(kDemodCases),
                         [](const ::testing::TestParamInfo<DemodCase>& info) { return std::string(info.param.name); });

TEST_F(AudioDemodTest, CWTunesAboveTheCentreSoACarrierSoundsAt520Hz) {
  SetScene({{kAudioCentre, kCarrierDbm}});
  audio_.audioType = zrAudioTypeCW;
  Configure();
  EXPECT_DOUBLE_EQ(iq_.center, kAudioCentre + 520.0);
  const std::vector<float> audio = ReadAudio(*audioEngine_, 4, 6);
  EXPECT_NEAR(AudioToneAmplitude(audio, 520.0), 1.0, 0.08);
}

TEST_F(AudioDemodTest, AudioEndsWithTheStreamStatusWhenTheUnitIsLost) {
  SetScene({{kAudioCentre, kCarrierDbm}});
  audio_.audioType = zrAudioTypeAM;
  Configure();
  std::vector<float> block(kAudioBlock);
  ASSERT_EQ(audioEngine_->GetAudio(block.data()), zrNoError);
  Analyzer().SetFaults({.stopsAnswering = true});
  // The blocks already made come first; then the status, every time.
  ZrStatus status = zrNoError;
  for (int i = 0; i < 64 && status == zrNoError; ++i) status = audioEngine_->GetAudio(block.data());
  EXPECT_EQ(status, zrConnectionLostErr);
  EXPECT_EQ(audioEngine_->GetAudio(block.data()), zrConnectionLostErr);
}

// --------------------------------------------------- a synthetic I/Q source

// An AM carrier at 0 Hz (3.125 MS/s, complex float) with a 1 kHz tone; the
// stream fails with -6 after a set number of fetches.
class SyntheticIQ final : public IQEngineInterface {
 public:
  SyntheticIQ(double amplitude, int fetchesBeforeFailure = INT32_MAX)
      : IQEngineInterface(IQSettings{}), amplitude_(amplitude), fetchesLeft_(fetchesBeforeFailure) {}

  ZrStatus GetIQ(IQPacket* packet) override {
    if (fetchesLeft_-- <= 0) return zrConnectionLostErr;
    auto* out = static_cast<Cplx32f*>(packet->data);
    for (int i = 0; i < packet->count; ++i, ++n_) {
      const double envelope =
          amplitude_ * (1.0 + kAMIndex * std::cos(2.0 * std::numbers::pi * kAudioToneHz / 3.125e6 * n_));
      out[i] = {static_cast<float>(envelope), 0.0f};
    }
    return zrNoError;
  }
  float GetIQScalar() const override { return 1.0f; }
  void Interrupt() override {}  // no fetch ever waits

 private:
  const double amplitude_;
  int fetchesLeft_;
  int64_t n_ = 0;
};

AudioSettings AMSettings() {
  AudioSettings s;
  s.audioType = zrAudioTypeAM;
  return s;
}

TEST(AudioEngineTest, GetAudioReturnsTheStreamStatusOnceTheBlocksBeforeAreRead) {
  SyntheticIQ iq(0.1, 3);
  AudioEngine engine(iq, AMSettings());
  std::vector<float> block(kAudioBlock);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.GetAudio(block.data()), zrNoError) << i;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.GetAudio(block.data()), zrConnectionLostErr);
  EXPECT_EQ(engine.GetAudio(block.data()), zrConnectionLostErr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A stream that delivers nothing until Release (then fails): the work
// thread waits in its fetch meanwhile.
class HeldIQ final : public IQEngineInterface {
 public:
  HeldIQ() : IQEngineInterface(IQSettings{}) {}

  ZrStatus GetIQ(IQPacket*) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
    return zrConnectionLostErr;
  }
  float GetIQScalar() const override { return 1.0f; }
  void Interrupt() override { Release(); }

  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

TEST(AudioEngineTest, DestroyingTheEngineReleasesAWaitingReader) {
  HeldIQ iq;
  auto engine = std::make_unique<AudioEngine>(iq, AMSettings());
  AudioEngine* reader = engine.get();
  std::vector<float> block(kAudioBlock);
  ZrStatus status = zrNoError;
  std::thread caller([&] { status = reader->GetAudio(block.data()); });
  // The caller reaches its wait: no block comes while the stream is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The work thread cannot stop before the stream lets it go, so the caller
  // must have been released and have left before the engine is freed.
  std::thread stopper([&] { engine.reset(); });
  caller.join();
  EXPECT_EQ(status, zrInvalidConfigurationErr);
  iq.Release();
  stopper.join();
}

TEST(AudioEngineTest, EachEngineKeepsItsOwnGainLevel) {
  // A weak carrier pulls its engine's level far below the start value.
  SyntheticIQ weak(0.005);
  AudioEngine first(weak, AMSettings());
  EXPECT_NEAR(AudioToneAmplitude(ReadAudio(first, 40, 4), kAudioToneHz), kAMIndex, 0.02);
  // A second engine starts at its own level: at the start value its carrier
  // is demodulated correctly from the first blocks.
  SyntheticIQ strong(0.1);
  AudioEngine second(strong, AMSettings());
  EXPECT_NEAR(AudioToneAmplitude(ReadAudio(second, 2, 4), kAudioToneHz), kAMIndex, 0.02);
}

TEST(AudioEngineTest, ANewDemodulationTypeAppliesFromTheNextBlock) {
  SyntheticIQ iq(0.1);
  AudioSettings settings = AMSettings();
  settings.audioType = zrAudioTypeFM;
  AudioEngine engine(iq, settings);
  // A carrier of constant phase: nothing for the FM discriminator.
  EXPECT_LT(AudioToneAmplitude(ReadAudio(engine, 2, 4), kAudioToneHz), 0.001);
  settings.audioType = zrAudioTypeAM;
  engine.FollowSettings(settings);
  // Blocks made before the change may still be queued (at most the ring).
  EXPECT_NEAR(AudioToneAmplitude(ReadAudio(engine, 34, 4), kAudioToneHz), kAMIndex, 0.02);
}

}  // namespace

}  // namespace zr_test
