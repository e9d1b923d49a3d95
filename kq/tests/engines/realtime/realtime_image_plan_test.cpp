// The real-time image engine's geometry and pixel rows, without a unit.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/realtime/realtime_image_pixels.h"
#include "kq/engines/realtime/realtime_image_plan.h"

namespace kq_test {
namespace {


struct ImagePlanCase {
  int fftSize;
  double overlap;
  int frameRate;
  double spanBins;  // span in bins of fs / N
  int hop;
  int fftsPerFrame;
  int sweepLength;
  int width;
  int binsPerColumn;
};

TEST(RealTimeImagePlanTest, HopFramesAndColumns) {
  const ImagePlanCase cases[] = {
      // A short hop integrates int(int(fs / 32) / 30) + 1 FFTs per frame.
      {256, 0.125, 30, 100.5, 32, 507, 100, 100, 1},
      // 2048 points fold twice into 512 columns of 4 bins.
      {4096, 1.0, 4, 2048.5, 4096, 30, 2048, 512, 4},
      // Up to 1023 points keep a column each.
      {4096, 0.5, 10, 1000.5, 2048, 24, 1000, 1000, 1},
      {4096, 0.5, 10, 1023.5, 2048, 24, 1023, 1023, 1},
      // 1024 points fold once into 512 columns of 2.
      {4096, 0.5, 10, 1024.5, 2048, 24, 1024, 512, 2},
      // A hop longer than the window still frames at least one FFT.
      {16384, 10.0, 30, 200.5, 163840, 1, 200, 200, 1},
      // A span narrower than one bin keeps the bin it lies in.
      {4096, 0.5, 10, 0.1, 2048, 24, 1, 1, 1},
  };
  for (const ImagePlanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.fftSize << " overlap " << c.overlap << " rate " << c.frameRate);
    const double binSize = kq::kSampleRateHz / c.fftSize;
    const kq::RealTimeImagePlan plan = kq::PlanRealTimeImage(c.fftSize, c.overlap, c.frameRate, c.spanBins * binSize);
    EXPECT_EQ(plan.hop, c.hop);
    EXPECT_EQ(plan.fftsPerFrame, c.fftsPerFrame);
    EXPECT_EQ(plan.sweepLength, c.sweepLength);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.binsPerColumn, c.binsPerColumn);
    EXPECT_EQ(plan.binOffset, c.fftSize / 2 - c.sweepLength / 2);
    EXPECT_DOUBLE_EQ(plan.binSize, binSize);
    EXPECT_DOUBLE_EQ(plan.poiSeconds, (c.fftSize + c.hop) / kq::kSampleRateHz);
  }
}

// The set-up clamps the RBW into 100 Hz .. 10 kHz and refuses a span outside
// 1 .. 250 kHz; the limits themselves are taken as they are.
TEST(RealTimeImagePlanTest, BandwidthsClampTheRbwAndCheckTheSpanAtTheirLimits) {
  struct Case {
    double rbw, span;
    double plannedRbw;
    bool clamped, spanFits;
  };
  const Case cases[] = {
      {99.0, 1e3, 100.0, true, true},         {100.0, 999.0, 100.0, false, false},
      {10e3, 250e3, 10e3, false, true},       {10001.0, 250001.0, 10e3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "RBW " << c.rbw << " span " << c.span);
    const kq::RealTimeBandwidths plan = kq::PlanRealTimeBandwidths(c.rbw, c.span);
    EXPECT_EQ(plan.rbw, c.plannedRbw);
    EXPECT_EQ(plan.rbwClamped, c.clamped);
    EXPECT_EQ(plan.spanFits, c.spanFits);
  }
}

TEST(RealTimeImagePixelsTest, LogRowsSpanTheScaleBelowTheReference) {
  // Reference -20 dBm, 100 dB: 2.56 rows per dB from -120 dBm.
  alignas(16) const float values[] = {-20.0f, -10.0f, -120.0f, -130.0f, -70.0f, -69.9f, -INFINITY, NAN};
  const int expected[] = {255, 255, 0, 0, 128, 128, 0, 0};
  alignas(16) int rows[8] = {};
  kq::logToPixel(values, rows, 8, -20.0f, 100.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[i], expected[i]) << "value " << values[i];
}

TEST(RealTimeImagePixelsTest, LinearRowsSpanZeroToTheReferenceInMillivolts) {
  // -20 dBm is 22.36 mV; the scale does not apply.
  const float top = static_cast<float>(223.6 * std::pow(10.0, -20.0 / 20.0));
  alignas(16) const float values[] = {top, 2.0f * top, 0.0f, 0.4f * top};
  const int expected[] = {255, 255, 0, 102};
  alignas(16) int rows[4] = {};
  kq::magToPixel(values, rows, 4, -20.0f, 50.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i], expected[i]) << "value " << values[i];
}

}  // namespace
}  // namespace kq_test
