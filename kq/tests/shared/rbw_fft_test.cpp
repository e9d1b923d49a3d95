// The kq FFTs: sizing from the RBW, a tone in the right bin at the right level
// with each window and output form, and the window helpers.

#include "kq/engines/shared/rbw_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kq/engines/shared/realtime_fft.h"
#include "kq/engines/shared/window_shapes.h"

namespace kq_test {
namespace {

using Complex = std::complex<double>;
// Feeds kq::FFT and kq::RealTimeFFT complex tones that sit exactly on a bin, so that the peak's
// place and level can be predicted without leakage. The constructors derive the transform size and
// window from RBW and sample rate, and the tests read these fields before sizing their buffers or
// judging the output. Spectra come out with zero frequency in the middle, at index N / 2. The last
// test takes the window functions on their own, since the expected levels rest on their scaling.
constexpr double kFftSampleRate = 486111.111;
constexpr double kFftTwoPi = 2.0 * std::numbers::pi;
// Every spectrum carries the window's 1 + j: +3.01 dB in power.
const double kWindowFactorDb = 10.0 * std::log10(2.0);

std::vector<Ipp64fc> FftTone(double amplitude, double cyclesPerSample, int count) {
  std::vector<Ipp64fc> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Complex c = std::polar(amplitude, kFftTwoPi * cyclesPerSample * i);
    v[i] = {c.real(), c.imag()};
  }
  return v;
}

TEST(KqFftTest, SizesFollowTheRbwAndShape) {
  const struct {
    double rbw;
    int shape;
    bool limit256;
    int n, zeroPad, order;
  } cases[] = {
      {3000, 1, false, 1024, 0, 10},    // 518.5 rounded up to a power of two
      {3000, 2, false, 1024, 595, 10},  // window 429
      {200e3, 1, false, 8, 0, 3},      {250e3, 1, false, 1, 0, 0},  // no transform
      {100, 1, true, 256, 0, 8},                                    // the fast engine's frames
      {100, 2, true, 256, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rbw << " shape " << c.shape);
    // With shape 2 the window is shorter than the transform and zeros fill the rest: 429 + 595 =
    // 1024. The limit holds the size at 256 even for a 100 Hz RBW, which would otherwise need far
    // more points.
    kq::FFT fft(c.rbw, c.shape, kFftSampleRate, kq::FFT::kDb, false, c.limit256);
    EXPECT_EQ(fft.fftSize, c.n);
    EXPECT_EQ(fft.zeroPad, c.zeroPad);
    EXPECT_EQ(fft.order, c.order);
  }
}

TEST(KqFftTest, AToneLandsInItsBinAtItsLevelWithEachWindowAndForm) {
  const int n = 1024;
  const double amplitude = 0.25;
  for (int shape : {1, 2}) {
    for (int units : {kq::FFT::kDb, kq::FFT::kMagnitude, kq::FFT::kPower}) {
      kq::FFT fft(3000, shape, kFftSampleRate, units, false, false);
      ASSERT_EQ(fft.fftSize, n);
      for (int bin : {37, 700}) {  // a positive and a negative frequency
        SCOPED_TRACE(testing::Message()
                     << "shape " << shape << " units " << units << " bin " << bin);
        std::vector<Ipp64fc> in = FftTone(amplitude, static_cast<double>(bin) / n, n);
        std::vector<double> out(n);
        fft.ComputeFFT(in.data(), out.data());
        // Bin 37 moves up to index 549. Bin 700 stands for 700 - 1024 = -324 and moves down to
        // index 188.
        const int expectedIndex = bin < n / 2 ? bin + n / 2 : bin - n / 2;
        EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), expectedIndex);
        // For amplitude 0.25 the power is 0.125, which reads as -9.03 dB or a magnitude of 0.354.
        const double power = 2.0 * amplitude * amplitude;  // the window sums to N
        const double expected = units == kq::FFT::kDb          ? 10.0 * std::log10(power)
                                : units == kq::FFT::kMagnitude ? std::sqrt(power)
                                                               : power;
        // The absolute part of the tolerance covers small values, the relative part larger ones.
        EXPECT_NEAR(out[expectedIndex], expected, 1e-9 + 1e-9 * std::abs(expected));
      }
    }
  }
  EXPECT_NEAR(10.0 * std::log10(2.0 * 0.25 * 0.25), 20.0 * std::log10(0.25) + kWindowFactorDb,
              1e-12);
}

TEST(KqFftTest, ConjugationMirrorsTheSpectrumAndLeavesTheInputAsItWas) {
  const int n = 1024;
  kq::FFT fft(3000, 1, kFftSampleRate, kq::FFT::kPower, true, false);
  std::vector<Ipp64fc> in = FftTone(1.0, 37.0 / n, n);
  const std::vector<Ipp64fc> original = in;
  std::vector<double> out(n);
  fft.ComputeFFT(in.data(), out.data());
  // Conjugation turns bin +37 into -37, so the peak lies at 512 - 37 = 475.
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), n / 2 - 37);
  std::vector<Ipp64fc> spectrum(n);
  fft.MinimumFFT(in.data(), spectrum.data());
  // MinimumFFT gives the complex spectrum, conjugated and ordered in the same way, so a unit tone
  // has magnitude |1 + j| whatever output form the FFT was built with.
  EXPECT_NEAR(std::abs(Complex(spectrum[n / 2 - 37].re, spectrum[n / 2 - 37].im)), std::sqrt(2.0),
              1e-9);
  // Compared exactly and after both calls: a conjugation left in the caller's buffer would flip
  // the sign of im.
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(in[i].re, original[i].re);
    ASSERT_EQ(in[i].im, original[i].im);
  }
}

TEST(KqFftTest, WithoutATransformTheOutputIsUntouched) {
  kq::FFT fft(250e3, 1, kFftSampleRate, kq::FFT::kDb, false, false);
  std::vector<Ipp64fc> in(4, Ipp64fc{1.0, 0.0});
  // Two different markers, so a write to either element shows.
  double out[2] = {-1.0, -2.0};
  fft.ComputeFFT(in.data(), out);
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[1], -2.0);
}

TEST(KqRealTimeFftTest, WindowSpansItsLengthAndAToneLandsInItsBin) {
  kq::RealTimeFFT fft(10e3, kFftSampleRate, false);
  ASSERT_EQ(fft.fftSize, 256);  // ceil(log2(155.6))
  // The window is 2.02 RBW-widths long in samples, cut to an integer: 2.02 * 486111.111 / 10e3 =
  // 98.19 gives 98.
  EXPECT_EQ(fft.windowLength, static_cast<int>(2.02 / (10e3 * 256 / kFftSampleRate) * 256));
  const int n = fft.fftSize;
  // Samples past the window are never read: they may hold anything.
  std::vector<Ipp64fc> in = FftTone(0.5, 20.0 / n, n);
  // Samples 98 to 255 are made so large that reading even one would swamp the tone.
  for (int i = fft.windowLength; i < n; ++i) {
    in[i] = {1e30, 1e30};
  }
  std::vector<Ipp64fc> out(n);
  fft.ComputeFFT(in.data(), out.data());
  double best = 0.0;
  int bestIndex = -1;
  for (int i = 0; i < n; ++i) {
    const double m = std::abs(Complex(out[i].re, out[i].im));
    if (m > best) {
      best = m;
      bestIndex = i;
    }
  }
  EXPECT_EQ(bestIndex, 20 + n / 2);
  // The window sums to N and the transform is divided by N: the bin holds the
  // tone's amplitude times |1 + j|.
  EXPECT_NEAR(best, 0.5 * std::sqrt(2.0), 1e-6);
}

TEST(KqWindowTest, NormalisingScalesToSumNAndReturnsTheLastValue) {
  std::vector<double> w = {1.0, 1.0, 2.0};
  // The sum is 4 for three points, so each value is scaled by 3 / 4 and the last becomes 1.5.
  EXPECT_EQ(kq::normalizeWindow(w.data(), 3), 1.5);
  EXPECT_EQ(w, (std::vector<double>{0.75, 0.75, 1.5}));
  EXPECT_EQ(kq::normalizeWindow(w.data(), 0), 0.0);

  std::vector<double> g(429);
  kq::genConfinedGaussian(g.data(), 0.1, 429);
  for (int i = 0; i < 429; ++i) {
    EXPECT_NEAR(g[i], g[428 - i], 1e-15);  // centred on the window
  }
  // At the centre the leading Gaussian term is 1, and 42.9 is the width 0.1 * 429. The subtracted
  // part is the correction that pulls the window's ends towards zero.
  EXPECT_NEAR(g[214],
              1.0 - kq::confinedGaussianHelper(0, 42.9, 429) *
                        (kq::confinedGaussianHelper(214 + 429, 42.9, 429) +
                         kq::confinedGaussianHelper(214 - 429, 42.9, 429)) /
                        (kq::confinedGaussianHelper(428, 42.9, 429) +
                         kq::confinedGaussianHelper(-429, 42.9, 429)),
              1e-15);
  EXPECT_LT(g[0], 0.01);

  std::vector<double> nuttall(64);
  kq::buildWindow(nuttall.data(), kq::kNuttallWindow, 64, 0.0);
  double sum = 0.0;
  for (double v : nuttall) {
    sum += v;
  }
  // buildWindow has already normalised the window, with no separate call to normalizeWindow.
  EXPECT_NEAR(sum, 64.0, 1e-12);
}

}  // namespace
}  // namespace kq_test
