/*
 * Checks how the analyzer settings derive a sweep from span, bandwidth indexes, quality and mode.
 * One table of cases runs through CalcSweepParams; the other tests pin the bandwidth lookups, the
 * start/stop clamping and the comparison of two settings. Every test builds its own CSettings and
 * needs no analyzer, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "panel/core/settings.h"

namespace panel_test {
namespace {

using panel::CSettings;

// One row of the table: the values up to mode go in, those from decimation on are expected back.
// Rows are filled by position, so moving a field changes what the rows below mean.
struct SweepParamsCase {
  const char* name;
  double span;
  int rbw, vbw, quality, mode;
  int decimation, steps, fftSize, videoAverages, averageBlocks, finalMode;
};

class PanelCalcSweepParamsTest : public ::testing::TestWithParam<SweepParamsCase> {};

TEST_P(PanelCalcSweepParamsTest, DerivesTheSweep) {
  const SweepParamsCase& c = GetParam();
  CSettings s;
  s.span = c.span;
  s.rbwIndex = c.rbw;
  s.vbwIndex = c.vbw;
  s.sweepQuality = c.quality;
  s.sweepMode = c.mode;
  s.CalcSweepParams();
  EXPECT_EQ(s.decimation, c.decimation);
  EXPECT_EQ(s.sweepSteps, c.steps);
  EXPECT_EQ(s.fftSize, c.fftSize);
  EXPECT_EQ(s.videoAverages, c.videoAverages);
  EXPECT_EQ(s.averageBlocks, c.averageBlocks);
  // The mode is both input and result, so a row carries it twice: narrow_slow goes in with 1 and
  // comes out with 0.
  EXPECT_EQ(s.sweepMode, c.finalMode);
}

// Each quality step doubles the blocks: 4 at quality 0 becomes 4 x 2^3 = 32 at quality 3, while -1
// brings both averages down to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelCalcSweepParamsTest,
    ::testing::Values(
        SweepParamsCase{"defaults_fast", 26e6, 5, 5, 0, 1, 1, 1, 32, 1, 8, 1},
        SweepParamsCase{"narrow_slow", 100e3, 10, 12, 0, 1, 2, 1, 512, 4, 4, 0},
        SweepParamsCase{"quality_doubles_blocks", 100e3, 10, 12, 3, 1, 2, 1, 512, 4, 32, 0},
        SweepParamsCase{"widest_rbw_is_broadband", 26e6, 2, 2, 0, 1, 1, 1, 1, 1, 1, 2},
        SweepParamsCase{"broadband_needs_widest_rbw", 100e6, 3, 3, 0, 2, 1, 1, 1, 1, 256, 1},
        SweepParamsCase{"zero_span_copies_rbw", 0.0, 7, 7, 0, 3, 7, 1, 32, 1, 1, 3},
        SweepParamsCase{"negative_quality_quickest", 100e3, 10, 12, 1 - 2, 1, 2, 1, 512, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCalcSweepParamsTest, HugeFftKeepsOneAverage) {
  CSettings s;
  s.span = 100e3;
  s.rbwIndex = s.vbwIndex = 24;
  s.CalcSweepParams();
  EXPECT_EQ(s.sweepMode, 0);
  EXPECT_EQ(s.videoAverages, 1);
  EXPECT_EQ(s.averageBlocks, 1);
}

// A bandwidth exactly on a threshold takes the lower index: 40 kHz still gives 5, 39999 Hz gives
// 6.
TEST(PanelGetBWIDXTest, ThresholdsTakeTheWiderIndex) {
  const std::pair<double, int> cases[] = {{0.149, 24}, {0.15, 23}, {999999.0, 3}, {1e6, 2},
                                          {50e3, 5},   {40e3, 5},  {39999.0, 6}};
  for (const auto& [bandwidth, index] : cases) EXPECT_EQ(CSettings::GetBWIDX(bandwidth), index) << bandwidth;
}

TEST(PanelRbwTableTest, IndexToBandwidth) {
  EXPECT_EQ(panel::GetRBWFromIndex(2), 5e6);
  EXPECT_EQ(panel::GetRBWFromIndex(5), 50e3);
  EXPECT_EQ(panel::GetRBWFromIndex(24), 0.1);
  // Indexes just outside 2 to 24 yield zero.
  EXPECT_EQ(panel::GetRBWFromIndex(1), 0.0);
  EXPECT_EQ(panel::GetRBWFromIndex(25), 0.0);
}

TEST(PanelSetStartStopTest, ClampsAndRefuses) {
  CSettings s;  // centre 915 MHz, span 26 MHz
  EXPECT_TRUE(s.SetStartStop(100e6, 50e6));
  EXPECT_EQ(s.centerFreq, 915e6);
  s.centerFreq = 50e6;
  // With the centre below the start the reversed range is refused, yet start and stop are still
  // written, one 26 MHz span apart.
  EXPECT_FALSE(s.SetStartStop(100e6, 50e6));
  EXPECT_EQ(s.startFreq, 100e6);
  EXPECT_EQ(s.stopFreq, 126e6);
  CSettings top;
  EXPECT_TRUE(top.SetStartStop(4.3e9, 4.5e9));
  // The stop is held at 4.4 GHz and the start follows from the unchanged span: 4.4 GHz - 26 MHz =
  // 4.374 GHz.
  EXPECT_EQ(top.startFreq, 4.374e9);
  EXPECT_EQ(top.stopFreq, 4.4e9);
  CSettings bottom;
  EXPECT_TRUE(bottom.SetStartStop(-1e6, 10e6));
  EXPECT_EQ(bottom.startFreq, 0.0);
  EXPECT_EQ(bottom.span, 26e6);
}

TEST(PanelIsEqualTest, IgnoresOnlyTheDerivedRangeAndAutoFlags) {
  CSettings a;
  CSettings b;
  b.centerFreq = 1.0;
  b.autoRbw = false;
  b.ifOverload = 1;
  EXPECT_TRUE(CSettings::isEqual(&a, &b));
  b.refLevel = -10.0;
  EXPECT_FALSE(CSettings::isEqual(&a, &b));
}

}  // namespace
}  // namespace panel_test
