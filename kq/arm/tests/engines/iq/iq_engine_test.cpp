// The ARM build's I/Q engine against a simulated unit whose stream runs free
// and which decimates in hardware: a tone at its offset and level through
// each decimation, the packet ring lapped by a slow caller, a failed read,
// the refused decimations, and destruction while a getter waits.

#include "kq/arm/engines/iq/iq_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/arm/tests/support/arm_engine_fixture.h"
#include "kq/tests/engines/call_on_thread.h"
#include "kq/core/support/vt_exception.h"
#include "sim/kq/tone_estimate.h"

namespace kqarm_test {
namespace {

constexpr double kCenter = 900.0e6;

class ArmIQTest : public ArmEngineFixture {
 protected:
  void TearDown() override {
    engine_.reset();
    ArmEngineFixture::TearDown();
  }

  // A unit whose stream is made as fast as the engine takes it, so that an
  // engine that reads without sleeping never runs dry on the fake clock.
  void OpenStreamingKQ10(std::vector<sim::kq::Tone> tones) {
    link_ = &OpenKQ10(std::move(tones));
    Unit().SetFreeRunningStream(true);
  }

  // The engine as the device builds it in mode 2 for `center` with
  // decimation 2^log2 and fixed attenuation 0, gain 1.
  void Start(double center, int log2) {
    settings_.centerFreq = center;
    ASSERT_EQ(settings_.SetIQ(1 << log2, 100.0), kqNoError);
    ASSERT_EQ(settings_.SetGainAtten(0, 1, false), kqNoError);
    Unit().ClearFrames();
    engine_ = std::make_unique<kqarm::IQEngine>(
        kqarm::EngineHost{&settings_, nullptr, link_, &corrections_, nullptr, &info_});
  }

  // The next packet, as complex doubles.
  std::vector<std::complex<double>> Packet(kqStatus expected = kqNoError) {
    std::vector<float> raw(2 * static_cast<std::size_t>(engine_->SamplesPerPacket()));
    EXPECT_EQ(engine_->GetSweep(raw.data(), raw.data()), expected);
    std::vector<std::complex<double>> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = {raw[2 * i], raw[2 * i + 1]};
    return samples;
  }

  kqarm::DeviceInterface* link_ = nullptr;
  std::unique_ptr<kqarm::IQEngine> engine_;
};

struct IQToneCase {
  std::string name;
  int log2;
  double offset;  // of the tone from the centre, Hz
};

class ArmIQTones : public ArmIQTest, public ::testing::WithParamInterface<IQToneCase> {};

// Each packet is one continuous run of the hardware-decimated stream (4, 2
// or 1 stream reads at d = 0, 1, 2; half or a quarter of one at d = 3, 4):
// the tone shows at its offset at the decimated rate and at the level of the
// one correction at the centre (+3 dB for the complex stream). A wrong NCO
// sign or scale, a spectrum left inverted, a stale or repeated read or a
// packet cut at the wrong length moves one or the other.
TEST_P(ArmIQTones, AToneComesOutAtItsOffsetAndCalibratedLevel) {
  const IQToneCase& c = GetParam();
  constexpr double kAmplitude = 0.1;
  OpenStreamingKQ10({{kCenter + c.offset, kAmplitude}});
  Start(kCenter, c.log2);
  ASSERT_EQ(engine_->SamplesPerPacket(), 16384 >> c.log2);
  Packet();
  const std::vector<std::complex<double>> samples = Packet();

  // The unit tunes its own (timebase-corrected) frequency for the centre;
  // the simulated unit's clock is exact.
  const double native = corrections_.ActualToNativeFreq(kCenter);
  const double shown = kCenter + c.offset - native;
  const double rate = kq::kSampleRateHz / (1 << c.log2);
  const int n = static_cast<int>(samples.size());
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), n, rate), shown, 1.0);
  // Both halves alike: no half of a packet comes from another read.
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data() + n / 2, n / 2, rate), shown, 2.0);

  const double correction = corrections_.GetCorrectionAt(native, settings_.attenInUse, settings_.gainInUse,
                                                         settings_.refLevel > 0.01 ? 1 : 0, 0.0, -1);
  const double levelDb = 20.0 * std::log10(sim::kq::RmsAmplitude(samples.data(), n));
  EXPECT_NEAR(levelDb, 20.0 * std::log10(kAmplitude) + correction + 3.0, 0.5);
}

// The offsets keep each tone inside the digitizer's band before the NCO
// takes off the synthesizer's residual (about 9 kHz at this centre).
INSTANTIATE_TEST_SUITE_P(Decimations, ArmIQTones,
                         ::testing::Values(IQToneCase{"d0", 0, 60000.0}, IQToneCase{"d1", 1, -30000.0},
                                           IQToneCase{"d2", 2, 20000.0}, IQToneCase{"d3_half_a_read", 3, -5000.0},
                                           IQToneCase{"d4_quarter_of_a_read", 4, -9500.0}),
                         [](const ::testing::TestParamInfo<IQToneCase>& info) { return info.param.name; });

// The digitizer is set to 2^d as the worker starts and back to undecimated
// output when the engine goes.
TEST_F(ArmIQTest, TheDigitizerDecimatesWhileTheEngineLives) {
  OpenStreamingKQ10({});
  Start(kCenter, 2);
  Packet();
  engine_.reset();
  // The digitizer's decimation register holds the factor + 15.
  std::vector<Bytes> decimations;
  for (const Bytes& command : Commands()) {
    if (command.size() == 3 && command[0] == 'I' && command[1] == 0x0E) decimations.push_back(command);
  }
  EXPECT_EQ(decimations, (std::vector<Bytes>{{'I', 0x0E, 4 + 15}, {'I', 0x0E, 1 + 15}}));
}

// A caller that falls a whole ring behind finds the count started again:
// every packet it then takes is one whole packet of the stream, and the
// ring never reports more than 31 waiting.
TEST_F(ArmIQTest, ACallerALapBehindGoesOnWithWholePackets) {
  OpenStreamingKQ10({{kCenter + 10000.0, 0.1}});
  Start(kCenter, 2);
  Packet();
  const std::int64_t taken = engine_->PacketsPublished();
  while (engine_->PacketsPublished() < taken + 2 * kqarm::IQEngine::kRingPackets) {
    ASSERT_LE(engine_->PendingPackets(), kqarm::IQEngine::kRingPackets - 1);
    std::this_thread::yield();
  }
  const double shown = kCenter + 10000.0 - corrections_.ActualToNativeFreq(kCenter);
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::complex<double>> samples = Packet();
    EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), static_cast<int>(samples.size()), kq::kSampleRateHz / 4), shown, 1.0);
  }
}

// Once a stream read fails every later result says so, while packets still
// come.
TEST_F(ArmIQTest, AFailedReadGivesUSBErrorFromThenOn) {
  OpenStreamingKQ10({});
  Start(kCenter, 1);
  Packet();
  Unit().LimitDataBytes(0);
  std::vector<float> raw(2 * static_cast<std::size_t>(engine_->SamplesPerPacket()));
  kqStatus status = kqNoError;
  for (int i = 0; i < 1000 && status == kqNoError; ++i) status = engine_->GetSweep(raw.data(), raw.data());
  EXPECT_EQ(status, kqUSBCommErr);
  Unit().LimitDataBytes(-1);
  for (int i = 0; i < 3; ++i) Packet(kqUSBCommErr);
  double wide[2] = {};
  EXPECT_EQ(engine_->GetSweep(wide, wide), kqUSBCommErr);
}

// The digitizer decimates by at most 16: a higher decimation is refused
// before anything is sent to the unit.
TEST_F(ArmIQTest, DecimationsBeyondTheDigitizerAreRefused) {
  OpenStreamingKQ10({});
  EXPECT_FALSE(kqarm::IQEngine::ServesDecimation(5));
  EXPECT_TRUE(kqarm::IQEngine::ServesDecimation(4));
  settings_.centerFreq = kCenter;
  ASSERT_EQ(settings_.SetIQ(32, 100.0), kqNoError);
  Unit().ClearFrames();
  EXPECT_THROW(kqarm::IQEngine(kqarm::EngineHost{&settings_, nullptr, link_, &corrections_, nullptr, &info_}),
               kq::vt_exception);
  EXPECT_TRUE(Commands().empty());
}

// A getter waiting for a packet is released by the destructor, which waits
// for it to leave before the slots go.
TEST_F(ArmIQTest, DestructionReleasesAWaitingGetter) {
  OpenStreamingKQ10({});
  Start(kCenter, 0);
  Packet();
  std::vector<float> raw(2 * static_cast<std::size_t>(engine_->SamplesPerPacket()));
  const kqStatus status = kq_test::DestroyWhileWaiting(
      engine_, [&](kqarm::IQEngine& engine) { return engine.GetSweep(raw.data(), raw.data()); });
  EXPECT_EQ(status, kqNoError);
}

}  // namespace
}  // namespace kqarm_test
