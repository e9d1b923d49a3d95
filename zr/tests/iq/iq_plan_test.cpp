// The parts of the I/Q plans that need no unit: the decimation split with the
// bandwidth limits, the network tuning (LO paths, step exceptions, wrapped
// tuning words) and the unit's default I/Q filter banks.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/iq/iq_plan_common.h"

namespace zr_test {

using namespace zr;

namespace {

TEST(IQPlanTest, SplitWritesTheRateAndLimitsTheBandwidth) {
  struct Case {
    int decimation;
    double baseRate, maxBandwidth, bandwidth;
    int hw, sw;
    double rate, limited;
  };
  for (const Case c : {Case{1, 50e6, 41.5e6, 45e6, 1, 1, 50e6, 41.5e6},
                       Case{2, 50e6, 0.768 * 25e6, 30e6, 2, 1, 25e6, 19.2e6},
                       Case{64, 50e6, 0.768 * 50e6 / 64, 1.0, 8, 8, 781250.0, 7812.5},
                       Case{1, 200e6, 165e6, 1e6, 1, 1, 200e6, 2e6}}) {
    IQSettings s;
    s.decimation = c.decimation;
    s.bandwidth = c.bandwidth;
    const zr::Split split = zr::OpenPlan(s, c.baseRate, c.maxBandwidth);
    EXPECT_EQ(split.hw, c.hw);
    EXPECT_EQ(split.sw, c.sw);
    EXPECT_DOUBLE_EQ(s.sampleRate, c.rate);
    EXPECT_DOUBLE_EQ(s.bandwidth, c.limited);
  }
}

TEST(IQPlanTest, NetworkTuningPathsAndStepExceptions) {
  // Full rate above 250 MHz: the LO 15.625 MHz above the band on its grid.
  const IQNetTuning a = GetIQNetTuning(6.071875e9, 200e6);
  EXPECT_DOUBLE_EQ(a.loHz, 6.1875e9);
  EXPECT_EQ(a.loIndex, 787);
  EXPECT_EQ(a.step, 157);
  const IQNetTuning b = GetIQNetTuning(6.0796875e9, 200e6);
  EXPECT_EQ(b.loIndex, 788);
  EXPECT_EQ(b.step, 157);  // not 158
  // Low path: the LO of the grid step, tuning word from the 125 MHz IF.
  const IQNetTuning c = GetIQNetTuning(100e6, 200e6);
  EXPECT_EQ(c.step, GetClosestLOStep(200e6));
  EXPECT_EQ(c.loIndex, 5 * c.step);
  // Every word is a 56-bit phase increment: negative ones wrapped.
  for (const double center : {1e9, 100e6, 6.071875e9, 2.4e9}) {
    const IQNetTuning t = GetIQNetTuning(center, 200e6);
    EXPECT_GE(t.tuningWord, 0);
    EXPECT_LT(t.tuningWord, int64_t{1} << 56);
  }
  const IQNetTuning d = GetIQNetTuning(1e9, 200e6);
  const double offsetHz = 1e9 - (d.loHz - 125e6);
  int64_t expected = static_cast<int64_t>(offsetHz * -288230376151711744.0 / 1e9);
  if (expected < 0) expected += int64_t{1} << 56;
  EXPECT_EQ(d.tuningWord, expected);
}

TEST(IQPlanTest, DefaultFilterBanksAreUnitCentreLowpasses) {
  struct Bank {
    int bank;
    size_t taps;
    double sum;
  };
  for (const Bank b : {Bank{1, 189, 5.604619}, Bank{2, 79, 2.254912}, Bank{3, 159, 2.361205}, Bank{4, 159, 2.361205}}) {
    const std::vector<double>& h = DefaultIQFilterTaps(b.bank);
    ASSERT_EQ(h.size(), b.taps);
    EXPECT_DOUBLE_EQ(h[b.taps / 2], 1.0);
    for (size_t i = 0; i < b.taps; ++i) EXPECT_NEAR(h[i], h[b.taps - 1 - i], 1e-12);
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), b.sum, 1e-4);
  }
}

}  // namespace

}  // namespace zr_test
