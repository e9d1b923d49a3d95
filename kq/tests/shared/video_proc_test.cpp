// Video processing: how a block is cut into frames and runs, the detectors on
// a tone whose level changes within the block, and the short-FFT forms.

#include "kq/engines/shared/video_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kq/engines/shared/power_floor.h"

namespace kq_test {
namespace {

using Complex = std::complex<double>;
constexpr double kVideoSampleRate = 486111.111;
constexpr double kVideoTwoPi = 2.0 * std::numbers::pi;

TEST(VideoProcTest, PlansFramesAndRunsFromTheVideoRatio) {
  kq::FFT fft(3000, 1, kVideoSampleRate, kq::FFT::kPower, false, false);
  ASSERT_EQ(fft.fftSize, 1024);
  const struct {
    int detector;
    double ratio;
    int block;
    bool skip;
    int step, frames, runLength, runs;
  } cases[] = {
      {0, 1.0, 8192, false, 128, 57, 1, 57},   {0, 3.0, 8192, false, 128, 57, 17, 41},
      {0, 3.0, 8448, true, 128, 57, 17, 41},  // the first 256 samples are not used
      {1, 1.0, 8192, false, 128, 57, 57, 1},  // the mean detector averages everything
      {0, 100.0, 8192, false, 128, 57, 57, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " detector " << c.detector);
    kq::VideoProc video(&fft, c.detector, c.ratio, c.block, c.skip);
    EXPECT_EQ(video.frameStep, c.step);
    EXPECT_EQ(video.frames, c.frames);
    EXPECT_EQ(video.runLength, c.runLength);
    EXPECT_EQ(video.runs, c.runs);
  }
}

// A tone at bin 100 of 1024 whose amplitude steps from `before` to `after`
// in the middle of an 8192-sample block, over a little noise.
std::vector<Ipp64fc> SteppedTone(double before, double after) {
  std::vector<Ipp64fc> block(8192);
  unsigned noise = 12345;
  for (int i = 0; i < 8192; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double jitter = ((noise >> 16) % 1000) * 1e-6;
    const Complex c = std::polar(i < 4096 ? before : after, kVideoTwoPi * 100.0 / 1024.0 * i);
    block[i] = {c.real() + jitter, c.imag() - jitter};
  }
  return block;
}

double Db(double amplitude) { return 10.0 * std::log10(2.0 * amplitude * amplitude); }

// The detectors from first principles: every run summed afresh from its
// frames (no sliding sum), then the extremes or the mean, in dB.
struct Reference {
  std::vector<double> min, max, mean;
};

Reference Detect(kq::FFT& fft, std::vector<Ipp64fc> block, int frames, int step, int runLength) {
  const int n = fft.fftSize;
  std::vector<std::vector<double>> spectra(frames, std::vector<double>(n));
  for (int f = 0; f < frames; ++f) {
    fft.ComputeFFT(block.data() + f * step, spectra[f].data());
  }
  const int runs = frames - runLength + 1;
  Reference r{std::vector<double>(n, 1e300), std::vector<double>(n, -1e300),
              std::vector<double>(n, 0.0)};
  for (int k = 0; k < runs; ++k) {
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int f = k; f < k + runLength; ++f) {
        sum += spectra[f][i];
      }
      const double run = sum / runLength;
      r.min[i] = std::min(r.min[i], run);
      r.max[i] = std::max(r.max[i], run);
      r.mean[i] += run / runs;
    }
  }
  for (auto* trace : {&r.min, &r.max, &r.mean}) {
    for (double& v : *trace) {
      v = 10.0 * std::log10(v);
    }
  }
  return r;
}

TEST(VideoProcTest, DetectorsTakeTheExtremesOrTheMeanOfTheRuns) {
  kq::FFT fft(3000, 1, kVideoSampleRate, kq::FFT::kPower, false, false);
  const int n = 1024;
  const std::vector<Ipp64fc> block = SteppedTone(0.1, 0.4);
  std::vector<double> lo(n), hi(n);
  for (double ratio : {1.0, 3.0}) {
    SCOPED_TRACE(ratio);
    kq::VideoProc extremes(&fft, 0, ratio, 8192, false);
    const Reference expected =
        Detect(fft, block, extremes.frames, extremes.frameStep, extremes.runLength);
    std::vector<Ipp64fc> copy = block;
    extremes.Process(copy.data(), lo.data(), hi.data(), false);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(lo[i], expected.min[i], 1e-6) << i;
      ASSERT_NEAR(hi[i], expected.max[i], 1e-6) << i;
    }
  }
  // Around the tone the quiet frames set the minimum, the loud ones the
  // maximum.
  EXPECT_NEAR(lo[612], Db(0.1), 0.2);
  EXPECT_NEAR(hi[612], Db(0.4), 0.5);

  kq::VideoProc mean(&fft, 1, 1.0, 8192, false);
  const Reference expected = Detect(fft, block, mean.frames, mean.frameStep, mean.frames);
  std::vector<Ipp64fc> copy = block;
  mean.Process(copy.data(), lo.data(), hi.data(), false);
  for (int i = 0; i < n; ++i) {
    ASSERT_NEAR(lo[i], expected.mean[i], 1e-6) << i;
  }
  EXPECT_EQ(lo, hi);

  // Conjugation moves the tone to the mirrored bin.
  copy = SteppedTone(0.4, 0.4);
  kq::VideoProc extremes(&fft, 0, 1.0, 8192, false);
  extremes.Process(copy.data(), lo.data(), hi.data(), true);
  EXPECT_NEAR(hi[512 - 100], Db(0.4), 0.01);
  EXPECT_LT(hi[612], Db(0.4) - 40.0);
}

TEST(VideoProcTest, AveragingInDbAndMagnitudeEndsInDb) {
  for (int units : {kq::FFT::kDb, kq::FFT::kMagnitude, kq::FFT::kPowerSingleFrame}) {
    SCOPED_TRACE(units);
    kq::FFT fft(3000, 1, kVideoSampleRate, units, false, false);
    kq::VideoProc video(&fft, 0, 3.0, 8192, false);
    std::vector<Ipp64fc> block = SteppedTone(0.2, 0.2);
    std::vector<double> lo(1024), hi(1024);
    video.Process(block.data(), lo.data(), hi.data(), false);
    EXPECT_NEAR(lo[612], Db(0.2), 0.01);  // the fixture's noise
    EXPECT_NEAR(hi[612], Db(0.2), 0.01);
  }
}

// A block that is silent (exact zeros) before a tone starts: its quiet
// frames read as the power floor, not -inf, and once they leave the running
// average the later runs hold the tone.
TEST(VideoProcTest, SilentFramesInDbLeaveTheLaterRunsDefined) {
  kq::FFT fft(3000, 1, kVideoSampleRate, kq::FFT::kDb, false, false);
  std::vector<Ipp64fc> block = SteppedTone(0.0, 0.4);
  std::fill_n(block.begin(), 4096, Ipp64fc{0.0, 0.0});
  std::vector<double> lo(1024), hi(1024);
  for (double ratio : {1.0, 3.0}) {
    SCOPED_TRACE(ratio);
    kq::VideoProc video(&fft, 0, ratio, 8192, false);
    std::vector<Ipp64fc> copy = block;
    video.Process(copy.data(), lo.data(), hi.data(), false);
    EXPECT_EQ(std::count_if(hi.begin(), hi.end(), [](double v) { return std::isnan(v); }), 0);
    EXPECT_DOUBLE_EQ(lo[612], 10.0 * std::log10(kq::kLowestPower)) << "the silent runs are the minimum";
    EXPECT_NEAR(hi[612], Db(0.4), 1.0);
  }
}

TEST(VideoProcTest, WithoutATransformBothTracesHoldTheMeanPowerPlusTwoAndAHalfDb) {
  kq::FFT fft(250e3, 1, kVideoSampleRate, kq::FFT::kDb, false, false);
  ASSERT_EQ(fft.fftSize, 1);
  kq::VideoProc video(&fft, 0, 1.0, 1024, true);
  std::vector<Ipp64fc> block(1024, Ipp64fc{10.0, 0.0});  // the skipped samples
  for (int i = 256; i < 512; ++i) {
    block[i] = {0.3, -0.4};  // power 0.25
  }
  double lo = 0.0, hi = 0.0;
  video.Process(block.data(), &lo, &hi, false);
  EXPECT_NEAR(lo, 10.0 * std::log10(0.25) + 2.5, 1e-12);
  EXPECT_EQ(lo, hi);
}

TEST(VideoProcTest, EightPointTransformsStayInsideTheBlock) {
  // RBW 200 kHz gives N = 8, for which no frames are planned: one transform
  // of the first N samples after the skipped ones. The block is exactly as
  // long as stated, so a conjugation that ran past it would show under the
  // address sanitizer.
  kq::FFT fft(200e3, 1, kVideoSampleRate, kq::FFT::kPower, false, false);
  ASSERT_EQ(fft.fftSize, 8);
  kq::VideoProc video(&fft, 0, 1.0, 512, true);
  std::vector<Ipp64fc> block(512);
  for (int i = 0; i < 512; ++i) {
    const Complex c = std::polar(0.5, kVideoTwoPi * (i - 256) / 8.0);
    block[i] = {c.real(), c.imag()};
  }
  std::vector<double> lo(8), hi(8);
  video.Process(block.data(), lo.data(), hi.data(), true);
  EXPECT_NEAR(lo[4 - 1], Db(0.5), 1e-6);  // bin 1, conjugated to -1
  EXPECT_EQ(lo, hi);
}

}  // namespace
}  // namespace kq_test
