// The single-precision FFT: sizing from the RBW, the transform itself against
// a direct DFT, where a tone lands and at what level in each output form, and
// the conjugate flag.

#include "kq/arm/engines/shared/rbw_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kqarm_test {
namespace {

using kqarm::Complex32;
using kqarm::FFT;
constexpr float kFftSampleRate = 486111.13f;
constexpr double kFftTwoPi = 2.0 * std::numbers::pi;

TEST(ArmFftTest, SizesTheTransformFromTheRbw) {
  const struct {
    float rbw;
    int order, n;
  } cases[] = {
      {1000.0f, 11, 2048},  // ceil(log2(486111.13 / 322.58))
      {100000.0f, 4, 16},
      {209999.0f, 3, 8},
      {210000.0f, 0, 1},  // from 210 kHz on: no transform
      {300000.0f, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rbw);
    FFT fft(c.rbw, kFftSampleRate, FFT::kDb, false);
    EXPECT_EQ(fft.order, c.order);
    EXPECT_EQ(fft.fftSize, c.n);
  }
  FFT fft(1000.0f, kFftSampleRate, FFT::kDb, false);
  EXPECT_NEAR(fft.cutoff / fft.fftSize, 0.0012857f, 1e-7f);
}

TEST(ArmFftTest, WithoutATransformOutputsAreLeftAlone) {
  FFT fft(210000.0f, kFftSampleRate, FFT::kDb, true);
  std::vector<Complex32> in(16, {1.0f, 1.0f});
  std::vector<float> out(16, -5.0f);
  std::vector<Complex32> complexOut(16, {-5.0f, 0.0f});
  fft.ComputeFFT(in.data(), out.data());
  fft.MinimumFFT(in.data(), complexOut.data());
  EXPECT_EQ(out, std::vector<float>(16, -5.0f));
  EXPECT_EQ(complexOut, std::vector<Complex32>(16, Complex32(-5.0f, 0.0f)));
  EXPECT_EQ(in, std::vector<Complex32>(16, Complex32(1.0f, 1.0f)));
}

// The unscaled forward transform with the e^(-j) kernel, in place, whatever
// the alignment of the caller's block: equal to a direct DFT in double
// precision within single-precision rounding (which grows with log2 N over
// outputs of size sqrt(N) times the input's), at every length the RBWs give.
TEST(ArmFftTest, TransformIsTheUnscaledForwardDft) {
  struct Case {
    float rbw;
    int n;
  };
  for (const Case c : {Case{100000.0f, 16}, Case{8000.0f, 256}, Case{500.0f, 4096}}) {
    FFT fft(c.rbw, kFftSampleRate, FFT::kDb, false);
    const int n = fft.fftSize;
    ASSERT_EQ(n, c.n);
    std::vector<std::complex<double>> input(n);
    double power = 0.0;
    for (int i = 0; i < n; ++i) {
      input[i] = {std::sin(0.7 * i) + 0.001 * (i % 97), std::cos(1.3 * i * i)};
      power += std::norm(input[i]);
    }
    const double tolerance = 16.0 * std::log2(n) * FLT_EPSILON * std::sqrt(power);
    std::vector<std::complex<double>> twiddle(n);
    for (int m = 0; m < n; ++m) twiddle[m] = std::polar(1.0, -kFftTwoPi * m / n);
    for (const int offset : {0, 1}) {  // 8 bytes off: not SIMD-aligned
      SCOPED_TRACE(::testing::Message() << n << " points, offset " << offset);
      std::vector<Complex32> storage(n + 1);
      Complex32* data = storage.data() + offset;
      for (int i = 0; i < n; ++i) data[i] = Complex32(input[i]);
      fft.PainfullySlowFFT(data);
      double worst = 0.0;
      for (int k = 0; k < n; ++k) {
        std::complex<double> expected = 0.0;
        for (int i = 0; i < n; ++i) expected += input[i] * twiddle[(i * k) % n];
        worst = std::max(worst, std::abs(std::complex<double>(data[k]) - expected));
      }
      EXPECT_LE(worst, tolerance);
    }
  }
}

std::vector<Complex32> Tone(int n, double amplitude, double binsPerBlock) {
  std::vector<Complex32> block(n);
  for (int i = 0; i < n; ++i) block[i] = Complex32(std::polar(amplitude, kFftTwoPi * binsPerBlock * i / n));
  return block;
}

// With taps of unit sum and no scaling, a tone of amplitude A on a bin comes
// out at 2 A^2 in power: the (t, t) window adds 3.01 dB.
TEST(ArmFftTest, ToneLandsInItsBinAtItsLevelInEveryForm) {
  const double amplitude = 0.5;
  const double power = 2.0 * amplitude * amplitude;
  const struct {
    int units;
    double expected;
  } forms[] = {
      {FFT::kDb, 10.0 * std::log10(power)},
      {FFT::kMagnitude, std::sqrt(power)},
      {FFT::kPower, power},
      {7, power},  // any other value: power
  };
  const struct {
    int bin, index;
  } bins[] = {{100, 1024 + 100}, {2048 - 50, 1024 - 50}, {0, 1024}};
  for (const auto& form : forms) {
    FFT fft(1000.0f, kFftSampleRate, form.units, false);
    const int n = fft.fftSize;
    for (const auto& bin : bins) {
      SCOPED_TRACE(testing::Message() << "units " << form.units << " bin " << bin.bin);
      std::vector<Complex32> block = Tone(n, amplitude, bin.bin);
      std::vector<float> out(n);
      fft.ComputeFFT(block.data(), out.data());
      EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), bin.index);
      EXPECT_NEAR(out[bin.index], form.expected, 1e-3 * std::max(1.0, std::abs(form.expected)));
    }
  }
}

TEST(ArmFftTest, ConjugateMirrorsTheSpectrumAndRestoresTheInput) {
  FFT fft(1000.0f, kFftSampleRate, FFT::kPower, true);
  const int n = fft.fftSize;
  std::vector<Complex32> block = Tone(n, 1.0, 100);
  const std::vector<Complex32> original = block;
  std::vector<float> out(n);
  fft.ComputeFFT(block.data(), out.data());
  EXPECT_EQ(block, original);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), n / 2 - 100);

  std::vector<Complex32> spectrum(n);
  fft.MinimumFFT(block.data(), spectrum.data());
  EXPECT_EQ(block, original);
  for (int i = 0; i < n; i += 97) EXPECT_NEAR(std::norm(spectrum[i]), out[i], 1e-4 * std::max(1.0f, out[i])) << i;
}

}  // namespace
}  // namespace kqarm_test
