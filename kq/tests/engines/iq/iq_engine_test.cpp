// The I/Q streaming engine against a simulated unit whose stream runs free:
// tones at their offsets and calibrated levels through each decimation,
// purge, fill and loss reporting, time stamps, a failed read, and
// destruction while a getter waits.

#include "kq/engines/iq/iq_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/tests/engines/iq/stream_fixture.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/kq/tone_estimate.h"

namespace kq_test {
namespace {

class IQEngineTest : public StreamFixture {
 protected:
  // The engine as the device builds it in mode 2 for `center` with
  // decimation 2^log2, bandwidth `bandwidth` and fixed attenuation 0, gain 1.
  std::unique_ptr<kq::IQEngine> Start(kq::DeviceInterface& link, double center, int log2, double bandwidth) {
    settings_.centerFreq = center;
    EXPECT_EQ(settings_.SetIQ(1 << log2, bandwidth), kqNoError);
    EXPECT_EQ(settings_.SetGainAtten(0, 1, false), kqNoError);
    SetUpStream(link, center);
    return std::make_unique<kq::IQEngine>(kq::EngineHost{&settings_, nullptr, &link, &corrections_, nullptr, &info_});
  }

  // n samples as complex doubles, read in one call.
  std::vector<std::complex<double>> Read(kq::IQEngine& engine, int n, bool purge, kqIQPacket* out = nullptr) {
    std::vector<float> raw(2 * static_cast<size_t>(n));
    kqIQPacket packet{raw.data(), n, purge ? 1 : 0, -1, -1, -1, -1};
    EXPECT_EQ(engine.GetIQ(&packet), kqNoError);
    if (out != nullptr) *out = packet;
    std::vector<std::complex<double>> samples(static_cast<size_t>(n));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = {raw[2 * i], raw[2 * i + 1]};
    return samples;
  }

  static int Millis(const kqIQPacket& p) { return p.sec * 1000 + p.milli; }
};

struct IQToneCase {
  std::string name;
  bool kq30;
  double center;
  int log2;
  double bandwidth;
  double offset;  // of the tone from the centre, Hz
};

class IQEngineTones : public IQEngineTest, public ::testing::WithParamInterface<IQToneCase> {};

// The tone comes out at its offset from the centre at the decimated rate, its
// level what the calibration says for that frequency (+3 dB for the complex
// stream): a wrong NCO sign, a spectrum left inverted, a stage at the wrong
// rate or a correction in the wrong bin moves one or the other.
TEST_P(IQEngineTones, AToneComesOutAtItsOffsetAndCalibratedLevel) {
  const IQToneCase& c = GetParam();
  constexpr double kAmplitude = 0.1;
  kq::DeviceInterface& link = OpenUnit(c.kq30, {{c.center + c.offset, kAmplitude}});
  std::unique_ptr<kq::IQEngine> engine = Start(link, c.center, c.log2, c.bandwidth);
  const int perPacket = engine->SamplesPerPacket();
  EXPECT_EQ(perPacket, 16384 >> c.log2);

  Read(*engine, 4 * perPacket, false);  // the filters settle
  // The stream runs as fast as the host computes: a reader descheduled for
  // a while falls a ring behind and is told so; read again then, so that the
  // estimate runs over continuous samples.
  std::vector<std::complex<double>> samples;
  kqIQPacket packet{};
  for (int attempt = 0; attempt < 20; ++attempt) {
    samples = Read(*engine, 2 * perPacket, false, &packet);
    if (packet.sampleLoss == 0) break;
  }
  ASSERT_EQ(packet.sampleLoss, 0);
  const double rate = kq::kSampleRateHz / (1 << c.log2);
  // The engine tunes the unit's own (timebase-corrected) frequency for the
  // centre; the simulated unit's clock is exact, so the tone shows where it
  // lies from that frequency: its offset plus the calibration's timebase
  // error at the centre.
  const double native = corrections_.ActualToNativeFreq(c.center);
  const double shown = c.center + c.offset - native;
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 2 * perPacket, rate), shown, 1.0);

  const int ifType = native < 10.0e6 || settings_.refLevel > 0.01 ? 1 : 0;
  const double correction = corrections_.GetCorrectionAt(native + shown, settings_.attenInUse,
                                                         settings_.gainInUse, ifType, shown, -1);
  const double levelDb = 20.0 * std::log10(sim::kq::RmsAmplitude(samples.data(), 2 * perPacket));
  EXPECT_NEAR(levelDb, 20.0 * std::log10(kAmplitude) + correction + 3.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Decimations, IQEngineTones,
    ::testing::Values(IQToneCase{"kq10_d0", false, 900.0e6, 0, 250000.0, 60000.0},
                      IQToneCase{"kq10_d2", false, 900.0e6, 2, 100000.0, -20000.0},
                      IQToneCase{"kq10_d4_two_stages", false, 900.0e6, 4, 20000.0, 5000.0},
                      IQToneCase{"kq10_d7", false, 50.0e6, 7, 3000.0, -500.0},
                      IQToneCase{"kq10_low_if_below_10MHz", false, 9.9e6, 3, 50000.0, 10000.0},
                      IQToneCase{"kq30_d1", true, 5.0e9, 1, 225000.0, 30000.0}),
    [](const ::testing::TestParamInfo<IQToneCase>& info) { return info.param.name; });

// A purge discards what was buffered, so the next samples are newer than
// everything read before; the fill is reported after the read, within the
// ring; a reader that falls a whole ring behind is told once.
TEST_F(IQEngineTest, PurgeFillAndLossAreReported) {
  kq::DeviceInterface& link = OpenUnit(false, {{900.0e6 + 10000.0, 0.1}});
  std::unique_ptr<kq::IQEngine> engine = Start(link, 900.0e6, 3, 50000.0);
  const int perPacket = engine->SamplesPerPacket();
  const int capacity = kq::IQEngine::kRingPackets * perPacket;

  // The stream runs as fast as the host computes, so a reader descheduled
  // right after its purge may already have fallen behind again: it is asked
  // that some purge of a few be followed by no loss.
  kqIQPacket first{};
  for (int attempt = 0; attempt < 20; ++attempt) {
    Read(*engine, perPacket, true, &first);
    if (first.sampleLoss == 0) break;
  }
  EXPECT_EQ(first.sampleLoss, 0) << "a purge clears the loss flag";
  EXPECT_GE(first.dataRemaining, 0);
  EXPECT_LT(first.dataRemaining, capacity);

  // Each packet-ring take waits for a block; the ring holds at most 31, so
  // 64 takes span more than a whole I/Q ring of new blocks.
  std::vector<float> packet(2 * static_cast<size_t>(perPacket));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(engine->GetSweep(packet.data(), packet.data()), kqNoError);
  kqIQPacket behind{};
  Read(*engine, 1, false, &behind);
  EXPECT_EQ(behind.sampleLoss, 1);

  kqIQPacket purged{};
  Read(*engine, perPacket, true, &purged);
  EXPECT_GE(Millis(purged), Millis(behind)) << "a purge never delivers older samples";
}

// The time of a packet's first sample runs on with the samples delivered,
// also across a purge (which empties the ring): it is the stream's time, not
// a count restarted whenever the reader caught up, and a packet read in many
// pieces keeps the time of its first sample. The ring counts whole
// milliseconds per read (under 1 ms lost each time); a packet of 32 blocks
// takes at most 33 reads.
TEST_F(IQEngineTest, TimeStampsAdvanceWithTheSamples) {
  kq::DeviceInterface& link = OpenUnit(false, {});
  std::unique_ptr<kq::IQEngine> engine = Start(link, 900.0e6, 7, 3000.0);
  const int n = 4096;  // 32 blocks, 1.08 s at 486111.1 / 128 Hz
  const int durationMs = static_cast<int>(n * 128 * 1000.0 / kq::kSampleRateHz);
  constexpr int kTruncationMs = 33;

  kqIQPacket a{};
  kqIQPacket b{};
  kqIQPacket c{};
  Read(*engine, n, false, &a);
  Read(*engine, n, false, &b);
  Read(*engine, 1, true, &c);
  EXPECT_GE(Millis(b), Millis(a) + durationMs - kTruncationMs);
  EXPECT_GE(Millis(c), Millis(b) + durationMs - kTruncationMs);
  EXPECT_GE(c.sec, 2) << "two packets of 1.08 s went before";
}

// Once a data read fails every later result says so, while samples still
// come; the sweep getters say the same.
TEST_F(IQEngineTest, AFailedReadGivesUSBErrorFromThenOn) {
  kq::DeviceInterface& link = OpenUnit(false, {});
  std::unique_ptr<kq::IQEngine> engine = Start(link, 900.0e6, 2, 100000.0);
  const int perPacket = engine->SamplesPerPacket();
  std::vector<float> samples(2 * static_cast<size_t>(perPacket));
  kqIQPacket packet{samples.data(), perPacket, 0, 0, 0, 0, 0};
  ASSERT_EQ(engine->GetIQ(&packet), kqNoError);

  Unit().LimitDataBytes(0);
  kqStatus status = kqNoError;
  for (int i = 0; i < 1000 && status == kqNoError; ++i) status = engine->GetIQ(&packet);
  EXPECT_EQ(status, kqUSBCommErr);
  Unit().LimitDataBytes(-1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine->GetIQ(&packet), kqUSBCommErr) << i;
  EXPECT_EQ(engine->GetSweep(samples.data(), samples.data()), kqUSBCommErr);
}

// A request that needs many blocks when the unit stops sending returns the
// failure after the one read time-out that found it, not after one for each
// block it still needed (32 here, half a minute or more).
TEST_F(IQEngineTest, AStreamThatStopsEndsTheRequestAfterOneReadTimeOut) {
  kq::DeviceInterface& link = OpenUnit(false, {});
  std::unique_ptr<kq::IQEngine> engine = Start(link, 900.0e6, 7, 3000.0);
  const int n = 32 * engine->SamplesPerPacket();
  std::vector<float> samples(2 * static_cast<size_t>(n));
  kqIQPacket first{samples.data(), 16, 0, 0, 0, 0, 0};
  ASSERT_EQ(engine->GetIQ(&first), kqNoError);

  Unit().LimitDataBytes(0);
  const std::uint64_t before = Ftd2xxFakeClockMillisForTesting();
  // The worker reads on after the failure, each failed read a second of the
  // fake clock: it is held once, halfway through its second failed read,
  // until the request is back, so that the clock says when the request ended
  // however long this thread waits for a core. Held once only: were the
  // request still waiting for the worker, the hold would end on its own.
  auto released = std::make_shared<std::promise<void>>();
  auto held = std::make_shared<std::atomic<bool>>(false);
  SetFtd2xxReadPauseHookForTesting([before, held, release = released->get_future().share()](std::uint64_t) {
    if (Ftd2xxFakeClockMillisForTesting() - before > 1500 && !held->exchange(true)) {
      release.wait_for(std::chrono::seconds(5));
    }
  });
  kqIQPacket request{samples.data(), n, 1, 0, 0, 0, 0};
  EXPECT_EQ(engine->GetIQ(&request), kqUSBCommErr);
  EXPECT_LT(Ftd2xxFakeClockMillisForTesting() - before, 2500u);
  released->set_value();
  SetFtd2xxReadPauseHookForTesting({});
  EXPECT_EQ(engine->GetSweep(samples.data(), samples.data()), kqUSBCommErr);
}

// A getter waiting for more samples than will come is released by the
// destructor, which waits for it to leave before the engine goes.
TEST_F(IQEngineTest, DestructionReleasesAWaitingGetter) {
  kq::DeviceInterface& link = OpenUnit(false, {});
  std::unique_ptr<kq::IQEngine> engine = Start(link, 900.0e6, 7, 3000.0);
  constexpr int kForever = 1000000;  // 260 s of stream at this decimation
  std::vector<float> samples(2 * static_cast<size_t>(kForever));
  const kqStatus status = DestroyWhileWaiting(engine, [&](kq::IQEngine& e) {
    kqIQPacket packet{samples.data(), kForever, 1, 0, 0, 0, 0};
    return e.GetIQ(&packet);
  });
  EXPECT_EQ(status, kqNoError);
}

struct AutoCase {
  std::string name;
  double ref;
  int atten;
  int gain;
  bool preamp;
};

class IQEngineAutoGain : public IQEngineTest, public ::testing::WithParamInterface<AutoCase> {};

// Either index automatic makes the choice for both; the preamplifier comes
// on at -29.9 dBm and below; the secondary pass keeps the measuring pair.
TEST_P(IQEngineAutoGain, ChoosesThePreampByReferenceLevel) {
  const AutoCase& c = GetParam();
  kq::DeviceInterface& link = OpenUnit(false, {});
  settings_.centerFreq = 900.0e6;
  ASSERT_EQ(settings_.SetLevel(c.ref), kqNoError);
  ASSERT_EQ(settings_.SetGainAtten(c.atten, c.gain, !c.preamp), kqNoError);
  // No choice yet: the indices the engine reports must be ones it made.
  settings_.attenInUse = settings_.gainInUse = settings_.secondaryAttenInUse = settings_.secondaryGainInUse = -1;
  SetUpStream(link, 900.0e6);
  auto engine =
      std::make_unique<kq::IQEngine>(kq::EngineHost{&settings_, nullptr, &link, &corrections_, nullptr, &info_});
  std::vector<float> samples(2 * 16);
  kqIQPacket packet{samples.data(), 16, 0, 0, 0, 0, 0};
  ASSERT_EQ(engine->GetIQ(&packet), kqNoError);  // the worker has programmed the unit
  EXPECT_EQ(settings_.preamp, c.preamp);
  EXPECT_GE(settings_.attenInUse, 0);
  EXPECT_GE(settings_.gainInUse, 0);
  EXPECT_EQ(settings_.secondaryAttenInUse, 2);
  EXPECT_EQ(settings_.secondaryGainInUse, 1);
}

INSTANTIATE_TEST_SUITE_P(ReferenceLevels, IQEngineAutoGain,
                         ::testing::Values(AutoCase{"atten_auto_at_minus_29_9", -29.9, -1, 1, true},
                                           AutoCase{"gain_auto_at_minus_29_8", -29.8, 2, -1, false}),
                         [](const ::testing::TestParamInfo<AutoCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kq_test
