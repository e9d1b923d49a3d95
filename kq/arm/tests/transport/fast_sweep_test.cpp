// The 'w' fast sweep: the command's bytes, and the packets the unit sends
// for it, one of n samples per LO step in the order the sweep runs.

#include <gtest/gtest.h>

#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/arm/tests/support/arm_link_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kqarm_test {
namespace {

class ArmFastSweep : public ArmLinkFixture {};

TEST_F(ArmFastSweep, CommandCarriesLowStepCountAndExponent) {
  struct Case {
    int start, stop;
    bool reverse;
    int n;
    Bytes command;
  };
  const Case cases[] = {
      // (99 - 100 + 1) AND 0xFF = 0: 256 steps.
      {100, 355, false, 64, {'w', 0x64, 0x00, 0x00, 0x05}},
      // Descending: low 200, 101 steps with bit 7.
      {300, 200, false, 128, {'w', 0xC8, 0x00, 0xE5, 0x06}},
      {100, 103, true, 32, {'w', 0x64, 0x00, 0x84, 0x04}},
      {5000, 5000, false, 2, {'w', 0x88, 0x13, 0x01, 0x00}},
  };
  kqarm::DeviceInterface& link = OpenKQ10();
  for (const Case& c : cases) {
    Unit().ClearFrames();
    EXPECT_EQ(link.SendFastSweepCommand(c.start, c.stop, c.reverse, c.n), 1);
    const std::vector<Bytes> commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), c.command) << c.start << ".." << c.stop;
    // The quick tuning to the low step went before it, with no hop offset.
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands.front()[0], 'L');
  }
  EXPECT_EQ(Unit().BadRegisterWords(), 0);
}

// A tone that shows 30 kHz above the IF centre at LO step 5000 and 170 kHz
// below it at step 5001; at step 4999 it lies outside the IF filter.
TEST_F(ArmFastSweep, PacketsFollowTheStepsInSweepOrder) {
  constexpr double kIFNominal = 10694444.44444444;
  constexpr int kSamples = 256;
  sim::kq::KqSetup setup = sim::kq::KQ10Setup();
  setup.tones = {{5000 * 0.2e6 - kIFNominal + 30e3, 0.25}};
  kqarm::DeviceInterface& link = OpenKQ10(setup);
  for (const bool descending : {false, true}) {
    if (descending) {
      link.SendFastSweepCommand(5001, 4999, false, kSamples);
    } else {
      link.SendFastSweepCommand(4999, 5001, false, kSamples);
    }
    std::vector<kqarm::Complex32> packets[3];
    for (auto& packet : packets) {
      packet.resize(kSamples);
      ASSERT_EQ(link.GetPartialData(packet.data(), kSamples), 1);
    }
    // Nothing more: the next read gives up within its budget.
    std::vector<kqarm::Complex32> extra(kSamples);
    EXPECT_EQ(link.GetPartialData(extra.data(), kSamples), 0);

    const int first = descending ? 2 : 0;
    const int last = descending ? 0 : 2;
    EXPECT_LT(sim::kq::RmsAmplitude(packets[first].data(), kSamples), 1e-3) << descending;
    EXPECT_NEAR(sim::kq::ToneFrequencyHz(packets[1].data(), kSamples, kq::kSampleRateHz), 30e3, 5.0) << descending;
    EXPECT_NEAR(sim::kq::ToneFrequencyHz(packets[last].data(), kSamples, kq::kSampleRateHz), -170e3, 5.0) << descending;
  }
}

}  // namespace
}  // namespace kqarm_test
