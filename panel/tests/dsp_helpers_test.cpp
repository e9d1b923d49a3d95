/*
 * Checks the signal-processing helpers on inputs whose results can be worked out by hand, such as
 * constants, single tones and full-scale samples. The tests fill arrays, run a helper, often in
 * place, and compare within a tolerance. The streaming band-pass filter is the one with state
 * outside its arguments: its test calls PrepIIRBPF, then sets the history globals, then feeds
 * samples in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "panel/core/my_fft.h"

namespace panel_test {
namespace {

using panel::BandPassFilter;
using panel::BuildWindow;
using panel::BuildWindowedSinc;
using panel::FFT;
using panel::FreqOffsetTheData;
using panel::g_iir_xn0;
using panel::g_iir_xn1;
using panel::g_iir_yn1;
using panel::g_iir_yn2;
using panel::GetCounterFreq;
using panel::GetPower;
using panel::kSampleScale;
using panel::LowPassAudioData;
using panel::PrepIIRBPF;
using panel::RecursiveFilter;
using panel::RecursiveFilterCONT;
using panel::TallyRawPower;
using panel::TallySmallFFTPower;

TEST(PanelFFTTest, ForwardIsScaledInverseIsNot) {
  constexpr int n = 16;
  std::vector<double> re(n, 1.0), im(n, 0.0), fre(n), fim(n), bre(n), bim(n);
  FFT(n, false, re.data(), im.data(), fre.data(), fim.data());
  // Sixteen ones sum to 16, so reading 1.0 in bin 0 shows the forward transform divides by n; the
  // inverse below then restores 1.0 without a further factor.
  EXPECT_NEAR(fre[0], 1.0, 1e-6);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(std::hypot(fre[i], fim[i]), 0.0, 1e-6);
  FFT(n, true, fre.data(), fim.data(), bre.data(), bim.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(bre[i], 1.0, 1e-6);
}

TEST(PanelFFTTest, ToneLandsInItsBinWithTheForwardKernel) {
  constexpr int n = 64;
  constexpr int bin = 5;
  std::vector<double> re(n), im(n), fre(n), fim(n);
  for (int i = 0; i < n; ++i) {
    re[i] = std::cos(2 * std::numbers::pi * bin * i / n);
    im[i] = std::sin(2 * std::numbers::pi * bin * i / n);
  }
  FFT(n, false, re.data(), im.data(), fre.data(), fim.data());
  EXPECT_NEAR(GetPower(bin, 1, fre.data(), fim.data()), 1.0, 1e-5);
  // A transform with the opposite exponent sign would put the tone in bin 64 - 5 = 59, so this bin
  // must be empty.
  EXPECT_NEAR(GetPower(n - bin, 1, fre.data(), fim.data()), 0.0, 1e-6);
  // The tone completes exactly 5 cycles in 64 samples, so the neighbouring bins are empty and
  // widening from 1 to 3 leaves the power at 1.0.
  EXPECT_NEAR(GetPower(bin, 3, fre.data(), fim.data()), 1.0, 1e-5);
}

TEST(PanelWindowFunctionTest, WindowsHaveMeanOneAndUnknownTypesOnlyRescale) {
  for (int type : {0, 1}) {
    std::vector<double> w(100);
    BuildWindow(type, 100, w.data());
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 100.0, 1e-9) << type;
  }
  std::vector<double> w = {1.0, 3.0};
  // Type 7 applies no shape but still scales to mean one: 1 and 3 have mean 2, giving 0.5 and 1.5.
  BuildWindow(7, 2, w.data());
  EXPECT_DOUBLE_EQ(w[0], 0.5);
  EXPECT_DOUBLE_EQ(w[1], 1.5);
}

TEST(PanelWindowedSincTest, CentredUnitGainLowPass) {
  std::vector<double> h(255);
  BuildWindowedSinc(0.05, 255, h.data());
  EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-12);
  // The middle of 255 taps is index (255 - 1) / 2 = 127.
  EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), 127);
  // A tone well above the cut-off is stopped.
  std::vector<double> x(2000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(2 * std::numbers::pi * 0.25 * i);
  LowPassAudioData(static_cast<int>(x.size()), 255, x.data(), h.data());
  // Filtering was in place, and the first 600 outputs are left out so that the 255 taps have
  // settled on the tone.
  for (std::size_t i = 600; i < x.size(); ++i) EXPECT_LT(std::fabs(x[i]), 1e-3);
}

TEST(PanelFilterTest, ShortInputsStayAsTheyWere) {
  std::vector<double> x = {1.0, 2.0};
  RecursiveFilter(1, 1, 1, 1, 1, 2, x.data());
  EXPECT_EQ(x, (std::vector<double>{1.0, 2.0}));
  std::vector<double> y = {1.0, 2.0, 3.0};
  const std::vector<double> taps = {0.5, 0.5};
  // Averaging neighbours would give 1.5 and 2.5, so any filtering of this input would show.
  LowPassAudioData(3, 2, y.data(), taps.data());
  EXPECT_EQ(y, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(PanelFilterTest, BandPassBlockAndStreamingFormsAgree) {
  constexpr double centre = 0.1;
  constexpr double r = 0.99;
  std::vector<double> block(400);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::sin(2.5 * i) + std::cos(2 * std::numbers::pi * centre * i);
  // BandPassFilter overwrites its data, so the streaming form needs its own copy of the input.
  std::vector<double> input = block;
  BandPassFilter(centre, static_cast<int>(block.size()), block.data(), r);
  PrepIIRBPF(centre, r);
  // The block form passes its first two samples through; the streaming form
  // starts from a zero history, so feed it the same start.
  g_iir_xn0 = g_iir_xn1 = g_iir_yn1 = g_iir_yn2 = 0.0;
  // The newer sample, input[1], goes in xn0 and yn1, the older in xn1 and yn2; swapping them would
  // start the recursion from a different history.
  g_iir_xn0 = input[1];
  g_iir_xn1 = input[0];
  g_iir_yn1 = input[1];
  g_iir_yn2 = input[0];
  for (std::size_t i = 2; i < input.size(); ++i) EXPECT_NEAR(RecursiveFilterCONT(input[i]), block[i], 1e-9);
  // The pass band's centre passes at unit gain.
  double peak = 0.0;
  // A transient shrinking by 0.99 a sample is down to about 5% after 300 samples, leaving mainly
  // the centre tone; the other tone, at 2.5 / 2π or about 0.4 cycles per sample, is far outside
  // the band.
  for (std::size_t i = 300; i < block.size(); ++i) peak = std::max(peak, std::fabs(block[i]));
  EXPECT_NEAR(peak, 1.0, 0.15);
}

TEST(PanelFreqOffsetTest, ShiftsDownAndZeroStepCopies) {
  constexpr int n = 8;
  std::vector<double> re(n), im(n), ore(n), oim(n);
  const double step = 0.3;
  for (int i = 0; i < n; ++i) {
    re[i] = std::cos(step * i);
    im[i] = std::sin(step * i);
  }
  // The offset turns sample i back by 0.3 * i radians, exactly undoing the input's rotation, so 1
  // + 0i remains.
  FreqOffsetTheData(n, step, re.data(), im.data(), ore.data(), oim.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(ore[i], 1.0, 1e-12);
    EXPECT_NEAR(oim[i], 0.0, 1e-12);
  }
  FreqOffsetTheData(n, 0.0, re.data(), im.data(), re.data(), im.data());
  EXPECT_NEAR(re[3], std::cos(0.9), 1e-15);
}

TEST(PanelTallyTest, RawPowerOfFullScale) {
  std::vector<int> I(256, 32767), Q(256, 32767);
  // The result is the mean of I² + Q² rather than a sum over the 256 samples, hence close to 2
  // with both channels at full scale.
  EXPECT_NEAR(TallyRawPower(I.data(), Q.data(), kSampleScale), 2 * std::pow(32767.0 / 32768.0, 2), 1e-12);
  std::vector<int> lowest(256, -32768);
  EXPECT_NEAR(TallyRawPower(lowest.data(), lowest.data(), kSampleScale), 2.0, 1e-12);
}

TEST(PanelTallyTest, SmallSpectrumOrdersBinsFromTheCentre) {
  constexpr int n = 16;  // 32-point transforms
  constexpr int L = 2 * n;
  // Room for four 32-sample transforms starting 4 samples apart: the last starts at 12 and ends at
  // 44.
  std::vector<int> I(L + 3 * (n / 4)), Q(I.size());
  // A tone 2 bins below the centre at a quarter of full scale.
  for (std::size_t i = 0; i < I.size(); ++i) {
    const double phase = -2 * std::numbers::pi * 2 * static_cast<double>(i) / L;
    I[i] = static_cast<int>(std::lround(8192 * std::cos(phase)));
    Q[i] = static_cast<int>(std::lround(8192 * std::sin(phase)));
  }
  std::vector<double> out(n);
  TallySmallFFTPower(I.data(), Q.data(), n, 4, out.data());
  // Bins n/2 .. n-1 hold offsets -n/2 .. -1: offset -2 is entry n - 2.
  const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
  EXPECT_EQ(peak, n - 2);
  // An amplitude of 8192 / 32768 = 1/4 gives a power of 1/16.
  EXPECT_NEAR(out[n - 2], 1.0 / 16.0, 1e-3);
}

TEST(PanelCounterTest, MeanFrequencyFromPhaseSteps) {
  constexpr int n = 100;
  constexpr double rate = 1000.0;
  std::vector<double> re(n), im(n);
  for (int i = 0; i < n; ++i) {
    re[i] = std::cos(-2 * std::numbers::pi * 50.0 * i / rate);
    im[i] = std::sin(-2 * std::numbers::pi * 50.0 * i / rate);
  }
  // Phase falling by 50 Hz: each step p[i-1] - p[i] is positive.
  EXPECT_NEAR(GetCounterFreq(re.data(), im.data(), n, true, 1000.0, rate), 1050.0, 1e-6);
  // The flag picks the sign of the offset: the same 50 Hz is added to 1000 when true and
  // subtracted when false.
  EXPECT_NEAR(GetCounterFreq(re.data(), im.data(), n, false, 1000.0, rate), 950.0, 1e-6);
}

}  // namespace
}  // namespace panel_test
