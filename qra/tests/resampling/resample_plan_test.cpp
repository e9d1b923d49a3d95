// Every row of both plan tables, at both ends of its rate interval: factors,
// stage lengths, stages in use, cascade delay, output rate and DAC clock.

#include "qra/core/resampling/resample_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <span>
#include <utility>

namespace qra_test {
namespace {

struct PlanRow {
  double lowest;   // exclusive lower end of the row's rates (0: the base plan)
  double highest;  // inclusive upper end
  int f1, f2, f3;
  int taps1, taps2, taps3;
  int stages;
  int delay;
};

// Normal mode, as the rows are specified.
constexpr PlanRow kNormal[] = {
    {22e6, 54e6, 1, 1, 1, 33, 33, 33, 0, 0},
    {12.5e6, 22e6, 2, 1, 1, 65, 33, 33, 1, 32},
    {6.25e6, 12.5e6, 4, 1, 1, 129, 33, 33, 1, 64},
    {3.125e6, 6.25e6, 4, 2, 1, 129, 65, 33, 2, 192},
    {1.5625e6, 3.125e6, 4, 4, 1, 129, 129, 33, 2, 320},
    {781250, 1.5625e6, 4, 8, 1, 129, 257, 33, 2, 576},
    {390625, 781250, 4, 8, 2, 129, 257, 65, 3, 1600},
    {195312.5, 390625, 4, 8, 4, 129, 257, 129, 3, 2624},
    {97656.25, 195312.5, 4, 8, 8, 129, 257, 257, 3, 4672},
    {48828.125, 97656.25, 4, 8, 16, 129, 257, 513, 3, 8768},
    {24414.0625, 48828.125, 4, 8, 32, 129, 257, 1025, 3, 16960},
    {12207.03125, 24414.0625, 4, 8, 64, 129, 257, 2049, 3, 33344},
};

constexpr PlanRow kLowFrequency[] = {
    {26e6, 54e6, 1, 1, 1, 33, 33, 33, 0, 0},  // from 26e6 inclusive
    {17e6, 25.9e6, 2, 1, 1, 65, 33, 33, 1, 32},  // up to just below 26e6
    {34e6 / 3, 17e6, 3, 1, 1, 65, 33, 33, 1, 32},
    {8.5e6, 34e6 / 3, 4, 1, 1, 129, 33, 33, 1, 64},
    {34e6 / 6, 8.5e6, 6, 1, 1, 129, 33, 33, 1, 64},
    {4.25e6, 34e6 / 6, 4, 2, 1, 129, 65, 33, 2, 192},
    {34e6 / 12, 4.25e6, 6, 2, 1, 129, 65, 33, 2, 256},
    {2.125e6, 34e6 / 12, 4, 4, 1, 129, 129, 33, 2, 320},
    {34e6 / 24, 2.125e6, 6, 4, 1, 129, 129, 33, 2, 448},
    {1.0625e6, 34e6 / 24, 4, 8, 1, 129, 257, 33, 2, 576},
    {34e6 / 48, 1.0625e6, 6, 8, 1, 129, 257, 33, 2, 832},
    {531250, 34e6 / 48, 4, 8, 2, 129, 257, 65, 3, 1600},
    {34e6 / 96, 531250, 6, 8, 2, 129, 257, 65, 3, 2368},
    {265625, 34e6 / 96, 4, 8, 4, 129, 257, 129, 3, 2624},
    {34e6 / 192, 265625, 6, 8, 4, 129, 257, 129, 3, 3904},
    {132812.5, 34e6 / 192, 4, 8, 8, 129, 257, 257, 3, 4672},
    {34e6 / 384, 132812.5, 6, 8, 8, 129, 257, 257, 3, 6976},
    {66406.25, 34e6 / 384, 4, 8, 16, 129, 257, 513, 3, 8768},
    {34e6 / 768, 66406.25, 6, 8, 16, 129, 257, 513, 3, 13120},
    {33203.125, 34e6 / 768, 4, 8, 32, 129, 257, 1025, 3, 16960},
    {34e6 / 1536, 33203.125, 6, 8, 32, 129, 257, 1025, 3, 25408},
    {16601.5625, 34e6 / 1536, 4, 8, 64, 129, 257, 2049, 3, 33344},
    {34e6 / 3072, 16601.5625, 6, 8, 64, 129, 257, 2049, 3, 49984},
};

void ExpectRow(const PlanRow& row, bool lowFreqMode, double rate) {
  SCOPED_TRACE(testing::Message() << (lowFreqMode ? "low-frequency" : "normal") << " mode at "
                                  << std::setprecision(17) << rate);
  const qra::ResampleState plan = qra::GetResampleState(rate, lowFreqMode);
  EXPECT_EQ(plan.inputRate, rate);
  EXPECT_EQ(plan.factor1, row.f1);
  EXPECT_EQ(plan.factor2, row.f2);
  EXPECT_EQ(plan.factor3, row.f3);
  EXPECT_EQ(plan.taps1, row.taps1);
  EXPECT_EQ(plan.taps2, row.taps2);
  EXPECT_EQ(plan.taps3, row.taps3);
  EXPECT_EQ(plan.stages, row.stages);
  EXPECT_EQ(plan.delay, row.delay);
  const int ratio = row.f1 * row.f2 * row.f3;
  EXPECT_EQ(plan.ResampleRatio(), ratio);
  EXPECT_EQ(plan.outputRate, rate * ratio);
  EXPECT_EQ(plan.dacX3, rate * ratio < 34e6);
  EXPECT_EQ(plan.DeviceDACRate(), rate * ratio * (rate * ratio < 34e6 ? 3.0 : 2.0));
  if (ratio > 1) {
    // Every interpolating row lands in its mode's output band.
    EXPECT_GT(plan.outputRate, lowFreqMode ? 34e6 : 25e6);
    EXPECT_LE(plan.outputRate, lowFreqMode ? 52e6 : 50e6);
  }
}

TEST(ResamplePlanTest, EveryRowAtBothEndsOfItsRates) {
  for (const bool lowFreqMode : {false, true}) {
    for (const PlanRow& row : lowFreqMode ? std::span<const PlanRow>(kLowFrequency) : std::span<const PlanRow>(kNormal)) {
      ExpectRow(row, lowFreqMode, row.highest);
      const bool inclusiveLowest = lowFreqMode && row.lowest == 26e6;
      ExpectRow(row, lowFreqMode, inclusiveLowest ? row.lowest : std::nextafter(row.lowest, 1e9));
    }
  }
  EXPECT_EQ(std::size(kNormal) + std::size(kLowFrequency), 35u);
}

TEST(ResamplePlanTest, BoundariesAndTheBasePlan) {
  // 26e6 itself passes through in low-frequency mode but is interpolated in
  // normal mode; 12.5e6 belongs to the factor-4 row.
  EXPECT_EQ(qra::GetResampleState(26e6, false).ResampleRatio(), 1);
  EXPECT_EQ(qra::GetResampleState(12.5e6, false).ResampleRatio(), 4);
  EXPECT_EQ(qra::GetResampleState(12e6, true).outputRate, 36e6);
  const qra::ResampleState twoMega = qra::GetResampleState(2e6, false);
  EXPECT_EQ(twoMega.OutputSizeFromInputSize(1000), 16000);
  EXPECT_EQ(twoMega.DeviceDACRate(), 96e6);

  // At or below the last row: the base plan, whatever the rate.
  for (const auto& [rate, lowFreqMode] : {std::pair{12207.03125, false}, std::pair{34e6 / 3072, true},
                                          std::pair{0.0, false}, std::pair{std::nan(""), true}}) {
    const qra::ResampleState plan = qra::GetResampleState(rate, lowFreqMode);
    EXPECT_EQ(plan.stages, 0);
    EXPECT_EQ(plan.outputRate, 50e6);
    EXPECT_EQ(plan.taps1, 0);
    EXPECT_EQ(plan.ResampleRatio(), 1);
    EXPECT_FALSE(plan.dacX3);
  }
}

}  // namespace
}  // namespace qra_test
