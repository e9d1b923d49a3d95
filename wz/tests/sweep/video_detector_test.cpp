// The detectors over a step's frames, on frames that differ: the average
// detector's mean, and the video filter (a running mean over its first
// frames, then first order at the weight alpha) with each bin's least and
// greatest filtered value, from the first frame on.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/types.h"
#include "wz/engines/sweep/video_detector.h"

namespace wz_test {
using namespace wz;
namespace {

// Bin 0's powers 4, 9, 1, 16, 0 frame by frame (from the real part), bin 1's
// four times as much (from the imaginary part).
constexpr float kAmplitudes[] = {2.0f, 3.0f, 1.0f, 4.0f, 0.0f};

struct Detected {
  std::vector<double> min;
  std::vector<double> max;
};

// The first `frames` frames through a detector whose filter weighs a new
// frame 0.3, in power units on a linear scale.
Detected Detect(int detector, int frames) {
  VideoDetector video(2, 0.3);
  Detected out{std::vector<double>(2), std::vector<double>(2)};
  std::vector<double> values(2);
  video.Begin(out.min.data(), out.max.data(), detector);
  for (int f = 0; f < frames; ++f) {
    const Cplx32f bins[2] = {{kAmplitudes[f], 0.0f}, {0.0f, 2.0f * kAmplitudes[f]}};
    video.AddBins(bins, values.data(), kUnitsPower);
  }
  video.Finish(kUnitsPower, kScaleLinear, false);
  return out;
}

TEST(VideoDetector, DetectorsFollowDifferingFramesFromTheFirst) {
  constexpr int kAverage = 1;
  struct Case {
    int detector;
    int frames;
    double min;  // bin 0's
    double max;
  };
  // The filter: the mean of 4, 9 and 1 (weights 1, 1/2, 1/3, all above 0.3)
  // is 14/3; then 0.7 · 14/3 + 0.3 · 16 = 8.0667, the first extreme, and
  // 0.7 · 8.0667 = 5.6467. A step that ends before the filter's extremes
  // start reads its running mean.
  const Case cases[] = {
      {kAverage, 1, 4.0, 4.0},
      {kAverage, 5, 6.0, 6.0},
      {kDetectorMinMax, 1, 4.0, 4.0},
      {kDetectorMinMax, 3, 14.0 / 3, 14.0 / 3},
      {kDetectorMinMax, 5, 0.7 * (0.7 * 14.0 / 3 + 4.8), 0.7 * 14.0 / 3 + 4.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "detector " << c.detector << ", " << c.frames << " frames");
    const Detected d = Detect(c.detector, c.frames);
    EXPECT_NEAR(d.min[0], c.min, 1e-12);
    EXPECT_NEAR(d.max[0], c.max, 1e-12);
    EXPECT_NEAR(d.min[1], 4 * c.min, 1e-12);
    EXPECT_NEAR(d.max[1], 4 * c.max, 1e-12);
  }
}

}  // namespace
}  // namespace wz_test
