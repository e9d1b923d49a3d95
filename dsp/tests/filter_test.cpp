// FIR and IIR filter objects: outputs against a direct convolution in double,
// block-split invariance of every form (direct, FFT, decimating, IIR), and the
// frequency responses of the decimation filters the I/Q engines design.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/filter_fir.h"
#include "dsp/filter_iir.h"
#include "dsp/fir_design.h"
#include "dsp/resample.h"
#include "dsp/tests/fft_reference.h"
#include "dsp/tone.h"

namespace {

using Complex = std::complex<double>;

std::vector<Cplx32f> RandomTaps(int count, unsigned seed, bool complexTaps) {
  std::vector<Cplx32f> taps = dsp_test::ToCplx32f(dsp_test::RandomSignal(static_cast<size_t>(count), seed, !complexTaps));
  for (Cplx32f& h : taps) {
    h.re /= static_cast<float>(count);
    h.im /= static_cast<float>(count);
  }
  return taps;
}

// y[i] = sum h[k] x[i - k], zero before the stream, in double.
std::vector<Complex> Convolve(const std::vector<Cplx32f>& x, const std::vector<Cplx32f>& h) {
  std::vector<Complex> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    Complex sum = 0.0;
    for (size_t k = 0; k < h.size() && k <= i; ++k) {
      sum += Complex(h[k].re, h[k].im) * Complex(x[i - k].re, x[i - k].im);
    }
    y[i] = sum;
  }
  return y;
}

// Cuts n samples into blocks of the sizes listed, cycling through them.
std::vector<int> Blocks(int n, std::initializer_list<int> sizes) {
  std::vector<int> blocks;
  for (auto it = sizes.begin(); n > 0; it = (std::next(it) == sizes.end()) ? sizes.begin() : std::next(it)) {
    blocks.push_back(std::min(*it, n));
    n -= blocks.back();
  }
  return blocks;
}

struct FirCase {
  const char* name;
  int taps;
  bool complexTaps;
  int factor;  // 1: full rate
};

// Direct form (<= 32 taps) and FFT form, real and complex taps, full rate and
// decimating in both of its forms (few taps per input: direct; many: FFT).
constexpr FirCase kFirCases[] = {
    {"1 tap", 1, false, 1},
    {"direct real", 17, false, 1},
    {"direct complex", 32, true, 1},
    {"fft real", 33, false, 1},
    {"fft complex", 129, true, 1},
    {"fft long", 2049, false, 1},
    {"decimating direct", 65, false, 16},
    {"decimating direct complex", 31, true, 3},
    {"decimating fft", 2049, false, 8},
    {"decimating fft complex", 257, true, 4},
};

class FirTest : public ::testing::TestWithParam<FirCase> {};

// Every form gives the convolution, whether the stream comes in one block,
// in blocks shorter than the filter, or in place.
TEST_P(FirTest, BlocksOfAnySizeGiveTheConvolution) {
  const FirCase& c = GetParam();
  const int n = 6000;
  const std::vector<Cplx32f> h = RandomTaps(c.taps, 1u + static_cast<unsigned>(c.taps), c.complexTaps);
  const std::vector<Cplx32f> x = dsp_test::ToCplx32f(dsp_test::RandomSignal(static_cast<size_t>(n), 2u));
  const std::vector<Complex> full = Convolve(x, h);
  for (const auto& blocks : {Blocks(n, {n}), Blocks(n, {1, 7, 1000, 3, 4096, 50}),
                             Blocks(n, {c.taps / 2 + 1})}) {
    DSP::FIR_32fc fir(h.data(), c.taps);
    std::vector<Cplx32f> buffer = x;  // filtered in place
    std::vector<Cplx32f> out;
    int offset = 0;
    int phase = 0;
    for (const int size : blocks) {
      Cplx32f* block = buffer.data() + offset;
      if (c.factor == 1) {
        EXPECT_EQ(fir.Filter(block, block, size), 1);
        out.insert(out.end(), block, block + size);
      } else {
        int kept = -1;
        EXPECT_EQ(fir.FilterSampleDown(block, size, block, &kept, c.factor, &phase), 1);
        out.insert(out.end(), block, block + kept);
      }
      offset += size;
    }
    ASSERT_EQ(out.size(), (full.size() + static_cast<size_t>(c.factor) - 1) / static_cast<size_t>(c.factor));
    for (size_t i = 0; i < out.size(); ++i) {
      const Complex expected = full[i * static_cast<size_t>(c.factor)];
      ASSERT_NEAR(out[i].re, expected.real(), 2e-6) << c.name << ", output " << i;
      ASSERT_NEAR(out[i].im, expected.imag(), 2e-6) << c.name << ", output " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FirTest, ::testing::ValuesIn(kFirCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(FirTest, DecimationEqualsFilterThenSampleDown) {
  const std::vector<Cplx32f> h = RandomTaps(2049, 5u, false);
  const std::vector<Cplx32f> x = dsp_test::ToCplx32f(dsp_test::RandomSignal(20000, 6u));
  for (const int factor : {8, 16, 4096}) {
    DSP::FIR_32fc full(h.data(), 2049);
    DSP::FIR_32fc decimating(h.data(), 2049);
    int fullPhase = 3;
    int phase = 3;
    for (const int size : Blocks(20000, {1000, 333, 5000})) {
      std::vector<Cplx32f> filtered(x.begin(), x.begin() + size);
      full.Filter(filtered.data(), filtered.data(), size);
      std::vector<Cplx32f> expected(static_cast<size_t>(size));
      int expectedCount = 0;
      DSP::SampleDown_32fc(filtered.data(), size, expected.data(), &expectedCount, factor, &fullPhase);
      std::vector<Cplx32f> kept(static_cast<size_t>(size));
      int count = 0;
      decimating.FilterSampleDown(x.data(), size, kept.data(), &count, factor, &phase);
      ASSERT_EQ(count, expectedCount);
      ASSERT_EQ(phase, fullPhase);
      for (int i = 0; i < count; ++i) {
        ASSERT_NEAR(kept[static_cast<size_t>(i)].re, expected[static_cast<size_t>(i)].re, 2e-6) << factor;
        ASSERT_NEAR(kept[static_cast<size_t>(i)].im, expected[static_cast<size_t>(i)].im, 2e-6) << factor;
      }
    }
  }
}

TEST(FirTest, DelayFlushAndPassThroughWithoutTaps) {
  const std::vector<Cplx32f> impulse = {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  std::vector<Cplx32f> out(5);
  DSP::FIR_32fc none;
  EXPECT_EQ(none.FilterDelay(), 0);
  EXPECT_EQ(none.Filter(impulse.data(), out.data(), 5), 1);
  EXPECT_EQ(out[0].re, 1.0f);

  const std::vector<Cplx32f> h = {{0.25f, 0}, {0.5f, 0}, {0.25f, 0}};
  DSP::FIR_32fc fir(h.data(), 3);
  EXPECT_EQ(fir.FilterDelay(), 1);
  EXPECT_EQ(fir.GetTaps().size(), 3u);
  fir.Filter(impulse.data(), out.data(), 1);  // leaves the impulse in the history
  fir.Flush();
  fir.Filter(impulse.data() + 1, out.data(), 4);
  for (const Cplx32f& v : out) {
    EXPECT_EQ(v.re, 0.0f) << "history survived Flush";
  }
}

TEST(FirTest, RealFiltersCarryTheirHistory) {
  const int n = 3000;
  const std::vector<Cplx32f> h = RandomTaps(1024, 9u, false);
  const std::vector<Cplx32f> x = dsp_test::ToCplx32f(dsp_test::RandomSignal(static_cast<size_t>(n), 10u, true));
  const std::vector<Complex> expected = Convolve(x, h);
  std::vector<float> taps32(h.size());
  std::vector<double> taps64(h.size());
  std::vector<float> x32(static_cast<size_t>(n));
  std::vector<double> x64(static_cast<size_t>(n));
  for (size_t k = 0; k < h.size(); ++k) {
    taps32[k] = h[k].re;
    taps64[k] = h[k].re;
  }
  for (size_t i = 0; i < x.size(); ++i) {
    x32[i] = x[i].re;
    x64[i] = x[i].re;
  }
  DSP::FIR_32f fir32;
  DSP::FIR_64f fir64;
  fir32.SetTaps(taps32.data(), 1024);
  fir64.SetTaps(taps64.data(), 1024);
  int offset = 0;
  for (const int size : Blocks(n, {1, 1023, 100, 2000})) {
    EXPECT_EQ(fir32.Filter(x32.data() + offset, x32.data() + offset, size), 1);
    EXPECT_EQ(fir64.Filter(x64.data() + offset, x64.data() + offset, size), 1);
    offset += size;
  }
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_NEAR(x32[i], expected[i].real(), 2e-6) << i;
    ASSERT_NEAR(x64[i], expected[i].real(), 1e-12) << i;
  }
}

// Gain in dB of a filter for a complex tone, measured once the filter has
// filled with it.
double ToneGainDb(const std::vector<Cplx32f>& taps, double freq) {
  const int count = static_cast<int>(taps.size());
  const int n = count + 1024;
  std::vector<Cplx32f> tone(static_cast<size_t>(n));
  double phase = 0.0;
  amToneGen_32fc(tone.data(), freq, 1.0, &phase, n);
  DSP::FIR_32fc fir(taps.data(), count);
  fir.Filter(tone.data(), tone.data(), n);
  double peak = 0.0;
  for (int i = count; i < n; ++i) {
    peak = std::max(peak, std::abs(Complex(tone[static_cast<size_t>(i)].re, tone[static_cast<size_t>(i)].im)));
  }
  return 20.0 * std::log10(peak);
}

// The decimation filters of the I/Q engines: 2049 taps at 0.45 / s before
// decimating by s, 129 taps at 0.34, 65 taps at a band edge.
TEST(FirResponseTest, EngineDesignsPassTheirBandAndStopTheRest) {
  const struct {
    int taps;
    float cutoff;
  } designs[] = {{2049, 0.45f / 8}, {2049, 0.45f / 16}, {2049, 0.45f / 64}, {129, 0.34f}, {65, 0.2f}};
  for (const auto& d : designs) {
    SCOPED_TRACE(testing::Message() << d.taps << " taps, cutoff " << d.cutoff);
    std::vector<Cplx32f> taps(static_cast<size_t>(d.taps));
    DSP::GetLowpassFIRTaps_32fc(taps.data(), d.taps, d.cutoff, DSP::WinBlackman, true);
    // The Blackman window's transition band is about 5.5 / taps wide,
    // centred on the cutoff.
    const double edge = 3.0 / d.taps;
    for (const double f : {0.0, 0.5 * d.cutoff, d.cutoff - edge, -(d.cutoff - edge)}) {
      EXPECT_NEAR(ToneGainDb(taps, f), 0.0, 0.1) << "pass band at " << f;
    }
    for (const double f : {d.cutoff + edge, 2.0 * d.cutoff, 0.49, -(d.cutoff + edge)}) {
      if (std::abs(f) < 0.5) {
        EXPECT_LT(ToneGainDb(taps, f), -60.0) << "stop band at " << f;
      }
    }
  }
}

// Gain of an IIR filter for a real sine at freq: output over input RMS,
// after the transient, over a whole number of periods of the test tones.
template <typename Filter>
double SineGain(Filter& filter, double freq) {
  const int n = 40000;
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    x[static_cast<size_t>(i)] = static_cast<float>(std::cos(2.0 * std::numbers::pi * freq * i));
  }
  std::vector<float> y(x.size());
  filter.Filter(x.data(), y.data(), n);
  double inPower = 0.0;
  double outPower = 0.0;
  for (size_t i = static_cast<size_t>(n / 2); i < x.size(); ++i) {
    inPower += double{x[i]} * x[i];
    outPower += double{y[i]} * y[i];
  }
  return std::sqrt(outPower / inPower);
}

TEST(IirTest, ButterworthDesignsHaveTheirCornerAndPassBand) {
  for (const int order : {1, 2, 3, 4}) {
    SCOPED_TRACE(order);
    DSP::IIR_32f low;
    low.SetTaps(0.05, 0.2, order, DSP::IIR_32f::Lowpass, DSP::IIRFilterType{});
    EXPECT_NEAR(SineGain(low, 0.0), 1.0, 1e-4);
    low.SetTaps(0.05, 0.2, order, DSP::IIR_32f::Lowpass);
    EXPECT_NEAR(SineGain(low, 0.05), std::sqrt(0.5), 2e-3);
    DSP::IIR_32f high;
    high.SetTaps(0.05, 0.2, order, DSP::IIR_32f::Highpass);
    EXPECT_NEAR(SineGain(high, 0.5), 1.0, 1e-4);
    high.SetTaps(0.05, 0.2, order, DSP::IIR_32f::Highpass);
    EXPECT_NEAR(SineGain(high, 0.05), std::sqrt(0.5), 2e-3);
    high.SetTaps(0.05, 0.2, order, DSP::IIR_32f::Highpass);
    EXPECT_LT(SineGain(high, 0.005), 0.11);
  }
}

TEST(IirTest, DesignOutsideItsRangePassesThrough) {
  DSP::IIR_32f filter;
  filter.SetTaps(0.0, 0.2, 2, DSP::IIR_32f::Highpass);
  float x[3] = {1.0f, -2.0f, 3.0f};
  float y[3] = {};
  filter.Filter(x, y, 3);
  EXPECT_EQ(y[1], -2.0f);
}

// Taps of order `poles.size()`: numerator (1 + z^-1)^n, denominator the
// product of (1 - p z^-1), as the design functions lay them out.
std::vector<double> TapsWithPoles(const std::vector<double>& poles) {
  std::vector<double> b{1.0};
  std::vector<double> a{1.0};
  for (const double p : poles) {
    b.push_back(0.0);
    a.push_back(0.0);
    for (size_t k = b.size() - 1; k > 0; --k) {
      b[k] += b[k - 1];
      a[k] -= p * a[k - 1];
    }
  }
  b.insert(b.end(), a.begin(), a.end());
  return b;
}

TEST(IirTest, StateCarriesAcrossBlocksAtEveryOrder) {
  // Third order with poles close to the unit circle, as the narrow sweeps
  // use: the most sensitive to a lost state. The others reach every order
  // the block filter has a path of its own for, and one beyond.
  const std::vector<std::vector<double>> designs = {
      {1, 3, 3, 1, 1, -2.9742242332, 2.9489610998, -0.9747324599},
      TapsWithPoles({0.9}),
      TapsWithPoles({0.9, -0.5}),
      TapsWithPoles({0.9, -0.5, 0.7, 0.3}),
      TapsWithPoles({0.9, -0.5, 0.7, 0.3, -0.2}),
  };
  const std::vector<Complex> signal = dsp_test::RandomSignal(5000, 12u, true);
  std::vector<double> x(signal.size());
  std::transform(signal.begin(), signal.end(), x.begin(), [](Complex v) { return v.real(); });
  for (const std::vector<double>& taps : designs) {
    const size_t order = taps.size() / 2 - 1;
    SCOPED_TRACE(order);
    // y[n] = sum b x[n - k] - sum a y[n - k], directly.
    std::vector<double> expected(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
      for (size_t k = 0; k <= order && k <= i; ++k) {
        expected[i] += taps[k] * x[i - k] - (k > 0 ? taps[order + 1 + k] * expected[i - k] : 0.0);
      }
    }
    DSP::IIR_64f whole(static_cast<int>(order), taps.data());
    DSP::IIR_64f pieces(static_cast<int>(order), taps.data());
    std::vector<double> y(x.size());
    whole.Filter(x.data(), y.data(), static_cast<int>(x.size()));
    std::vector<double> z = x;
    int offset = 0;
    for (const int size : Blocks(static_cast<int>(x.size()), {1, 2, 999, 37})) {
      pieces.Filter_I(z.data() + offset, size);
      offset += size;
    }
    for (size_t i = 0; i < x.size(); ++i) {
      // Poles this close to 1 amplify the rounding differences between the
      // transposed form and the plain difference equation.
      ASSERT_NEAR(y[i], expected[i], 1e-7 * std::max(1.0, std::abs(expected[i]))) << i;
      ASSERT_EQ(z[i], y[i]) << i;
    }
  }
}

}  // namespace
