// The data channel in single precision with this build's short waits:
// captures, stream packets, streamed captures and hardware decimation.

#include <gtest/gtest.h>

#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/arm/tests/support/arm_link_fixture.h"
#include "sim/kq/tone_estimate.h"
#include "instrument/base/system_time.h"

namespace kqarm_test {
namespace {

using kqarm::Complex32;

// The LO is left 10.7 MHz above 1000 MHz, so the tone at 1000.025 MHz shows
// this far from the IF centre.
constexpr double kToneOffsetHz = 25000.0 - (10.7e6 - 10694444.44444444);

class ArmDataReads : public ArmLinkFixture {
 protected:
  kqarm::DeviceInterface& OpenWithTone() {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.tones = {{1000.025e6, 0.25}};
    kqarm::DeviceInterface& link = OpenKQ10(setup);
    link.QuickSetLO(1000e6 + 10.7e6, 1);
    link.SelectIFFreq(0, 0);
    Unit().ClearFrames();
    return link;
  }

  std::size_t DataPending() { return sim::ftdi::StateOf(units_[0].bridge, 0).pendingToHost; }
};

TEST_F(ArmDataReads, CaptureDeliversScaledFloatSamples) {
  kqarm::DeviceInterface& link = OpenWithTone();
  std::vector<Complex32> samples(8192);
  EXPECT_EQ(link.GetSomeData(samples.data(), 8192), 0);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'S', 16}}));
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 8192, kq::kSampleRateHz), kToneOffsetHz, 0.5);
  EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 8192), 0.25, 1e-3);
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(ArmDataReads, CaptureWithoutDataTimesOutAfterATenthOfASecond) {
  kqarm::DeviceInterface& link = OpenWithTone();
  Unit().LimitDataBytes(4);  // the header, then nothing
  std::vector<Complex32> samples(4096);
  const auto before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 5);
  const auto waited = instrument::GetSystemTicks() - before;
  EXPECT_GE(waited, 90u);
  EXPECT_LE(waited, 110u);
}

// This build's capture waits are microseconds: data 50 ms late are taken
// after two waits of 32.8 ms.
TEST_F(ArmDataReads, CaptureTakesDataThatComeLateWithinItsBudget) {
  kqarm::DeviceInterface& link = OpenWithTone();
  Unit().DelayCaptureData(50);
  std::vector<Complex32> samples(4096);
  const auto before = instrument::GetEpochNanos();
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 0);
  EXPECT_EQ(instrument::GetEpochNanos() - before, 2u * 32818u * 1000u);
  EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 4096), 0.25, 1e-3);
}

TEST_F(ArmDataReads, BadCaptureHeaderStopsTheStream) {
  kqarm::DeviceInterface& link = OpenWithTone();
  Unit().SetStreamHeader(0x0EF05AA5u);
  std::vector<Complex32> samples(4096);
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 6);
  const std::vector<Bytes> commands = Commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], (Bytes{'S', 8}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(commands[i], Bytes{'3'});
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(ArmDataReads, StreamPacketsArriveOrFailPastTheirBudget) {
  kqarm::DeviceInterface& link = OpenWithTone();
  std::vector<Complex32> samples(4096);
  link.StartStreaming();
  ASSERT_EQ(link.GetStreamingPacket(samples.data()), 0);
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, kq::kSampleRateHz), kToneOffsetHz, 0.5);

  // The unit stops sending halfway through the next read.
  link.StopStreaming();
  Unit().LimitDataBytes(4 + 3 * 2048);
  link.StartStreaming();
  const auto before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetStreamingPacket(samples.data()), -1);
  EXPECT_LE(instrument::GetSystemTicks() - before, 110u);
}

TEST_F(ArmDataReads, StreamedCaptureReadsWholePacketsAndStops) {
  kqarm::DeviceInterface& link = OpenWithTone();
  std::vector<Complex32> samples(10000, Complex32(7.0f, 7.0f));
  EXPECT_EQ(link.FillHeapData(samples.data(), 10000), 0);
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 8192, kq::kSampleRateHz), kToneOffsetHz, 0.5);
  EXPECT_EQ(samples[8192], Complex32(7.0f, 7.0f));  // beyond two packets: not read
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'T'}, {'3'}}));
  EXPECT_FALSE(Unit().Streaming());
}

// The digitizer's decimation slows the stream: the tone keeps its frequency
// at the decimated rate.
TEST_F(ArmDataReads, DecimatedStreamShowsTheToneAtTheDecimatedRate) {
  for (const int factor : {1, 2, 4, 16}) {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.tones = {{1000.004e6, 0.25}};
    kqarm::DeviceInterface& link = OpenKQ10(setup);
    link.QuickSetLO(1000e6 + 10.7e6, 1);
    link.SelectIFFreq(0, 0);
    link.SetDecimation(factor);
    EXPECT_EQ(Unit().Decimation(), factor);
    std::vector<Complex32> samples(4096);
    link.StartStreaming();
    ASSERT_EQ(link.GetStreamingPacket(samples.data()), 0) << factor;
    const double offset = 4000.0 - (10.7e6 - 10694444.44444444);
    EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, kq::kSampleRateHz / factor), offset, 0.5) << factor;
    link.StopStreaming();
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

}  // namespace
}  // namespace kqarm_test
