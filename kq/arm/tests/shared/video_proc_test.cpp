// The ARM video processor against the kq one: the same samples give the same
// plan, the same peak and the same level, within single precision.

#include "kq/arm/engines/shared/video_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/shared/video_proc.h"

namespace kqarm_test {
namespace {

constexpr double kVideoSampleRate = 486111.13;
constexpr int kBlock = 8192;

// A tone at bin 200 of 2048 whose amplitude steps from 0.5 to 0.1 halfway
// through the block, over a little noise, so that the minimum, the maximum
// and the mean differ.
std::vector<std::complex<double>> SteppedTone() {
  std::vector<std::complex<double>> block(kBlock);
  unsigned noise = 12345;
  for (int i = 0; i < kBlock; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double jitter = ((noise >> 16) % 1000) * 1e-6;
    block[i] = std::polar(i < kBlock / 2 ? 0.5 : 0.1, 2.0 * std::numbers::pi * 200.0 / 2048.0 * i) +
               std::complex<double>(jitter, -jitter);
  }
  return block;
}

TEST(ArmVideoProcTest, MatchesTheKqVideoProcessorOnTheSameSamples) {
  const struct {
    int units, detector;
    double ratio;
  } cases[] = {{kqarm::FFT::kDb, 0, 1.0}, {kqarm::FFT::kPower, 0, 3.0}, {kqarm::FFT::kMagnitude, 1, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " detector " << c.detector);
    kq::FFT kqFft(1000.0, 1, kVideoSampleRate, c.units, false, false);
    kqarm::FFT armFft(1000.0f, static_cast<float>(kVideoSampleRate), c.units, false);
    ASSERT_EQ(armFft.fftSize, kqFft.fftSize);
    const int n = armFft.fftSize;
    kq::VideoProc kqVideo(&kqFft, c.detector, c.ratio, kBlock + 256, true);
    kqarm::VideoProc armVideo(&armFft, c.detector, c.ratio, kBlock + 256, true);
    EXPECT_EQ(armVideo.frameStep, kqVideo.frameStep);
    EXPECT_EQ(armVideo.frames, kqVideo.frames);
    EXPECT_EQ(armVideo.runs, kqVideo.runs);

    const std::vector<std::complex<double>> tone = SteppedTone();
    std::vector<Ipp64fc> kqBlock(kBlock + 256, {9.0, 9.0});  // the skipped samples are not used
    std::vector<kqarm::Complex32> armBlock(kBlock + 256, {9.0f, 9.0f});
    for (int i = 0; i < kBlock; ++i) {
      kqBlock[256 + i] = {tone[i].real(), tone[i].imag()};
      armBlock[256 + i] = kqarm::Complex32(tone[i]);
    }
    std::vector<double> kqMin(n), kqMax(n);
    std::vector<float> armMin(n), armMax(n);
    kqVideo.Process(kqBlock.data(), kqMin.data(), kqMax.data(), true);
    armVideo.Process(armBlock.data(), armMin.data(), armMax.data(), true);

    // Conjugated: the tone sits at -200 bins.
    const auto peak = std::max_element(armMax.begin(), armMax.end()) - armMax.begin();
    EXPECT_EQ(peak, n / 2 - 200);
    EXPECT_EQ(std::max_element(kqMax.begin(), kqMax.end()) - kqMax.begin(), peak);
    EXPECT_NEAR(armMax[peak], kqMax[peak], 0.01);
    EXPECT_NEAR(armMin[peak], kqMin[peak], 0.01);
    // The tone's skirt, down to where single precision stops resolving it.
    for (int i = 0; i < n; ++i) {
      if (kqMin[i] > kqMax[peak] - 40.0) {
        EXPECT_NEAR(armMin[i], kqMin[i], 0.05) << i;
      }
    }
  }
}

// From 210 kHz RBW there is no transform: the mean power of the block's first
// 256 samples, or of all of a shorter one (the fast engine's 16-sample
// packets), + 2.5 dB. Each block is exactly as long as stated, so a read past
// it shows under the address sanitizer.
TEST(ArmVideoProcTest, WithoutATransformTheMeanPowerOfAtMost256Samples) {
  kqarm::FFT fft(250000.0f, kq::kSingleSampleRateHz, kqarm::FFT::kDb, false);
  ASSERT_EQ(fft.fftSize, 1);
  for (const int length : {16, 512}) {
    SCOPED_TRACE(length);
    kqarm::VideoProc video(&fft, 0, 1.0, length, false);
    std::vector<kqarm::Complex32> block(length, {10.0f, 0.0f});
    std::fill_n(block.begin(), std::min(length, 256), kqarm::Complex32(0.3f, -0.4f));  // power 0.25
    float lo = 0.0f, hi = 0.0f;
    video.Process(block.data(), &lo, &hi, false);
    EXPECT_NEAR(lo, 10.0 * std::log10(0.25) + 2.5, 1e-5);
    EXPECT_EQ(lo, hi);
  }
}

}  // namespace
}  // namespace kqarm_test
