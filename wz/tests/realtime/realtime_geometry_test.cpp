#include "wz/engines/realtime/realtime_geometry.h"

#include <gtest/gtest.h>

namespace wz_test {
using namespace wz;
namespace {

SweepInfo Frame(int32_t fft, int32_t length) {
  SweepInfo info;
  info.fftSize = fft;
  info.sweepLength = length;
  info.binSize = 80e6 / fft;
  info.sweepBand = 1;
  return info;
}

TEST(RealTimeGeometry, HopFrameAndGroupFollowOverlapAndFrameRate) {
  struct Case {
    int32_t fft;
    double overlap;
    int32_t frameRate;
    int32_t hop, perFrame, group;
  };
  const Case cases[] = {
      {4096, 0.5, 30, 2048, 1302, 162},   // 39,062 spectra a second
      {4096, 10.0, 30, 40960, 65, 8},     // 1,953 a second
      {16384, 10.0, 30, 163840, 16, 2},   // 488 a second: groups of two
      {16384, 10.0, 4, 163840, 122, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fft << " " << c.overlap << " " << c.frameRate);
    Settings50A s;
    s.realTimeOverlap = c.overlap;
    s.realTimeFrameRate = c.frameRate;
    const RealTimeGeometry g = ComputeRealTimeGeometry(s, Frame(c.fft, 1000), false);
    EXPECT_EQ(g.hop, c.hop);
    EXPECT_DOUBLE_EQ(g.poiTime, (c.fft + c.hop) / 80e6);
    EXPECT_EQ(g.fftsPerFrame, c.perFrame);
    EXPECT_EQ(g.groupSize, c.group);
  }
}

TEST(RealTimeGeometry, WideSweepsFoldIntoHalfToOneThousandColumns) {
  struct Case {
    int32_t length, width, perColumn;
  };
  const Case cases[] = {{1000, 1000, 1}, {1020, 1020, 1}, {1024, 512, 2}, {2048, 512, 4},
                        {2052, 513, 4},  {4000, 1000, 4}, {8000, 1000, 8}};
  for (const Case& c : cases) {
    const RealTimeGeometry g = ComputeRealTimeGeometry(Settings50A{}, Frame(65536, c.length), false);
    EXPECT_EQ(g.imageWidth, c.width) << c.length;
    EXPECT_EQ(g.binsPerColumn, c.perColumn) << c.length;
    EXPECT_EQ(g.imageWidth * g.binsPerColumn, c.length - c.length % g.binsPerColumn) << c.length;
  }
}

TEST(RealTimeGeometry, StartBinCentresTheSweepOrFollowsBandZeroAndInversion) {
  // Around the IF: the sweep sits in the middle of the half spectrum, moved
  // by the bin offset.
  SweepInfo info = Frame(8192, 1000);
  info.binOffset = 12;
  EXPECT_EQ(ComputeRealTimeGeometry(Settings50A{}, info, false).startBin, 12 + (4096 - 1000) / 2);

  // Band 0 sampled directly: the bin of the start frequency, only when the
  // model asks for it, and never below bin 0.
  info.sweepBand = 0;
  info.startFrequency = 3e6;
  EXPECT_EQ(ComputeRealTimeGeometry(Settings50A{}, info, true).startBin, static_cast<int32_t>(3e6 / info.binSize));
  EXPECT_EQ(ComputeRealTimeGeometry(Settings50A{}, info, false).startBin, 12 + (4096 - 1000) / 2);
  info.startFrequency = -1e6;
  EXPECT_EQ(ComputeRealTimeGeometry(Settings50A{}, info, true).startBin, 0);

  // An inverted first step reads the mirrored bins.
  info.sweepBand = 1;
  info.patches.Append(Patch{.inversion = 1});
  const RealTimeGeometry inverted = ComputeRealTimeGeometry(Settings50A{}, info, true);
  EXPECT_TRUE(inverted.inverted);
  EXPECT_EQ(inverted.startBin, 4096 - (1000 + 12 + 1548) + 1);
}

// The bins read from the start bin stay inside the transform's half spectrum,
// however far the plan put the start.
TEST(RealTimeGeometry, OutputBinsNeverLeaveTheSpectrum) {
  SweepInfo info = Frame(4096, 1000);
  info.sweepBand = 0;
  for (const double start : {0.0, 10e6, 19.5e6, 39e6, 80e6}) {
    info.startFrequency = start;
    const RealTimeGeometry g = ComputeRealTimeGeometry(Settings50A{}, info, true);
    EXPECT_GE(g.startBin, 0) << start;
    EXPECT_LE(g.startBin + g.sweepLength, 4096 / 2) << start;
  }
  // A sweep as wide as the half spectrum, inverted: the mirrored start would
  // be one bin past it.
  SweepInfo wide = Frame(4096, 2048);
  wide.patches.Append(Patch{.inversion = 1});
  const RealTimeGeometry inverted = ComputeRealTimeGeometry(Settings50A{}, wide, false);
  EXPECT_EQ(inverted.startBin, 0);
}

}  // namespace
}  // namespace wz_test
