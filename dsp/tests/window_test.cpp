/*
 * Compares the window generators with fixed values, then uses them as the reference for
 * BuildWindowFunction, so an error in a generator shows in the first test and not in the second.
 * Bandwidths and normalisers are checked against literal numbers. The death tests match the failed
 * expression, function and file, which tells checks in the window code from those in Vector.
 */
#include "dsp/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/tests/assertion_report.h"

namespace {

// The size of expected is also the length passed to generate; a tolerance of 0.0 demands exact
// equality.
struct WindowCase {
  std::string name;
  std::function<void(double*, int)> generate;
  std::vector<double> expected;
  double tolerance;
};

TEST(WindowTest, GeneratorsMatchTheirPublishedValues) {
  const std::vector<WindowCase> cases = {
      {"Rect", DSP::GetRectWindow, {1.0, 1.0, 1.0}, 0.0},
      {"Hamming", DSP::GetHammingWindow, {0.08, 0.54, 1.0, 0.54, 0.08}, 1e-15},
      {"Blackman", DSP::GetBlackmanWindow, {0.006879, 0.999999, 0.006879}, 1e-15},
      {"Hann", [](double* w, int n) { DSP::GetHannWindow(w, n); }, {0.0, 1.0, 0.0}, 1e-15},
      // Ends and centre of the cosine sums: a0 ∓ a1 ± a2 ..., with single-precision cosines.
      {"FlatTop", DSP::GetFlatTopWindow, {1 - 1.93 + 1.29 - 0.388 + 0.028, 1 + 1.93 + 1.29 + 0.388 + 0.028,
                                          1 - 1.93 + 1.29 - 0.388 + 0.028}, 1e-6},
      {"Nuttall", DSP::GetNutallWindow, {0.0, 1.0, 0.0}, 1e-6},
      {"Gaussian", [](double* w, int n) { DSP::GetGaussian6dBWindow(w, 0.1, n); },
       {0.007985821285, 0.087030985215, 0.415236760692, 0.906960617600, 0.906960617600,
        0.415236760692, 0.087030985215, 0.007985821285}, 1e-11},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.expected.size());
    std::vector<double> w(n + 1, -9.0);
    c.generate(w.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(w[i], c.expected[i], c.tolerance) << i;
    }
    EXPECT_EQ(w[n], -9.0);
    // Length 0 and a null buffer must simply return; no value is checked afterwards.
    c.generate(w.data(), 0);
    c.generate(nullptr, n);
  }
  // With two points, 0.5 - 0.5 cos(2 pi (i + 0.5) / 2) has a cosine of 0 at both i, giving 0.5
  // twice, while the double form above starts at 0.
  float hann[2];
  DSP::GetHannWindow(hann, 2);  // periodic, shifted by half a sample: never zero
  EXPECT_FLOAT_EQ(hann[0], 0.5f);
  EXPECT_FLOAT_EQ(hann[1], 0.5f);
}

TEST(WindowTest, BuildSelectsByTypeAndNarrows) {
  constexpr int kN = 33;
  // Indexed by the SpectrumWindowType value, so the order must follow the enum: 0 is flat top, 5
  // is rectangular. Hann has no value there.
  const std::function<void(double*, int)> generators[] = {
      DSP::GetFlatTopWindow, DSP::GetNutallWindow, DSP::GetBlackmanWindow, DSP::GetHammingWindow,
      [](double* w, int n) { DSP::GetGaussian6dBWindow(w, 0.1, n); }, DSP::GetRectWindow};
  for (int type = DSP::SpectrumWinFlatTop; type <= DSP::SpectrumWinRect; ++type) {
    SCOPED_TRACE(type);
    const auto t = static_cast<DSP::SpectrumWindowType>(type);
    std::vector<double> expected(kN), d(kN);
    std::vector<float> f(kN);
    std::vector<Cplx32f> c32(kN);
    std::vector<Cplx64f> c64(kN);
    generators[type](expected.data(), kN);
    DSP::BuildWindowFunction(t, d.data(), kN);
    DSP::BuildWindowFunction(t, f.data(), kN);
    DSP::BuildWindowFunction(t, c32.data(), kN);
    DSP::BuildWindowFunction(t, c64.data(), kN);
    for (int i = 0; i < kN; ++i) {
      // Equality is exact because each narrower type must hold the double result cast once; a
      // window computed in float could differ in the last bit.
      EXPECT_EQ(d[i], expected[i]);
      EXPECT_EQ(f[i], static_cast<float>(expected[i]));
      EXPECT_EQ(c32[i].re, static_cast<float>(expected[i]));
      EXPECT_EQ(c32[i].im, 0.0f);
      EXPECT_EQ(c64[i].re, expected[i]);
      EXPECT_EQ(c64[i].im, 0.0);
    }
  }
}

TEST(WindowTest, BandwidthsInBins) {
  const double expected[] = {3.7702, 2.0212, 1.73, 1.3628, 2.65, 1.0};
  for (int type = 0; type < 6; ++type) {
    EXPECT_EQ(DSP::GetWindowBandwidth(static_cast<DSP::SpectrumWindowType>(type)), expected[type]);
  }
}

TEST(WindowTest, Normalisations) {
  float mean[] = {1.0f, 3.0f};
  DSP::NormalizeWindow(mean, 2);
  EXPECT_FLOAT_EQ(mean[0], 0.5f);
  EXPECT_FLOAT_EQ(mean[1], 1.5f);

  // The mean is 12 / 3 = 4, so 2 becomes 0.5 and 6 becomes 1.5.
  double meanD[] = {2.0, 6.0, 4.0};
  DSP::NormalizeWindow(meanD, 3);
  EXPECT_DOUBLE_EQ(meanD[0], 0.5);
  EXPECT_DOUBLE_EQ(meanD[1], 1.5);

  Cplx32f complex[] = {{1.0f, 7.0f}, {3.0f, -7.0f}};
  DSP::NormalizeWindow(complex, 2);
  EXPECT_FLOAT_EQ(complex[0].re, 0.5f);
  EXPECT_FLOAT_EQ(complex[1].re, 1.5f);
  EXPECT_EQ(complex[0].im, 7.0f);  // imaginary parts stay
  EXPECT_EQ(complex[1].im, -7.0f);

  // The largest value sets the factor: 0.9999 / 4 = 0.249975, which takes 2 to 0.49995.
  float peak[] = {1.0f, 4.0f, 2.0f};
  DSP::NormalizeToPeak(0.9999f, peak, 3);
  EXPECT_FLOAT_EQ(peak[0], 0.249975f);
  EXPECT_FLOAT_EQ(peak[1], 0.9999f);
  EXPECT_FLOAT_EQ(peak[2], 0.49995f);

  // Twos and not ones, since with ones a function that overwrote its input would give the same
  // result as one that multiplies it.
  double twos[] = {2.0, 2.0, 2.0, 2.0, 2.0};
  double blackman[5];
  DSP::GetBlackmanWindow(blackman, 5);
  DSP::WinBlackmanStd_64f_I(twos, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(twos[i], 2.0 * blackman[i]);
  }
  DSP::WinBlackmanStd_64f_I(nullptr, 5);
}

TEST(WindowDeathTest, AssertionsNameTheirFunction) {
  using dsp_test::AssertionReport;
  // The enum has int as its fixed underlying type, so 6 and -1 are valid values to pass although
  // they name no window.
  const auto badType = static_cast<DSP::SpectrumWindowType>(6);
  const auto negativeType = static_cast<DSP::SpectrumWindowType>(-1);
  double d[4];
  float f[4];
  Cplx32f c[4];
  // A length of 0 does not bypass the check of the type.
  EXPECT_DEATH(DSP::BuildWindowFunction(badType, d, 0),
               AssertionReport("false", "BuildWindowFunction", "dsp"));
  EXPECT_DEATH(DSP::BuildWindowFunction(negativeType, d, 4),
               AssertionReport("false", "BuildWindowFunction", "dsp"));
  EXPECT_DEATH(DSP::BuildWindowFunction(badType, f, 4),
               AssertionReport("false", "BuildWindowFunction", "dsp"));
  // The type is valid here, so length 0 gets as far as indexing an empty Vector, whose assertion
  // is reported.
  EXPECT_DEATH(DSP::BuildWindowFunction(DSP::SpectrumWinBlackman, c, 0),
               AssertionReport("mem && pos < capacity", "operator[]", "dsp_vector"));
  EXPECT_DEATH(DSP::BuildWindowFunction(DSP::SpectrumWinRect, f, -1),
               AssertionReport("false", "resize", "dsp_vector"));
  EXPECT_DEATH(DSP::GetWindowBandwidth(badType),
               AssertionReport("false", "GetWindowBandwidth", "dsp"));
  EXPECT_DEATH(DSP::GetWindowBandwidth(negativeType),
               AssertionReport("false", "GetWindowBandwidth", "dsp"));
  EXPECT_DEATH(DSP::NormalizeToPeak(1.0f, nullptr, 4),
               AssertionReport("buf", "NormalizeToPeak", "dsp"));
  EXPECT_DEATH(DSP::WinBlackmanStd_64f_I(d, 0),
               AssertionReport("mem && pos < capacity", "operator[]", "dsp_vector"));
}

}  // namespace
