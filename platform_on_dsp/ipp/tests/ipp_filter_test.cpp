// FIR and IIR design and filtering: designs meet their textbook responses,
// filters match a direct convolution, and state carries across blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "platform_on_dsp/ipp/ipp.h"

namespace {

using Complex = std::complex<double>;

std::vector<Ipp64fc> RandomComplex(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<Ipp64fc> x(static_cast<size_t>(n));
  for (auto& v : x) {
    v = {value(rng), value(rng)};
  }
  return x;
}

// Drops the imaginary parts, so the real filters run on the same random data as the complex ones.
std::vector<double> RealParts(const std::vector<Ipp64fc>& x) {
  std::vector<double> r(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    r[i] = x[i].re;
  }
  return r;
}

// y[i] = sum h[k] x[i - k], silence before the first input.
template <typename T>
std::vector<T> DirectConvolution(const std::vector<T>& h, const std::vector<T>& x) {
  std::vector<T> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    T sum{};
    // The bound k <= i stands for the silence before the stream: y[2] uses at most h[0]x[2],
    // h[1]x[1] and h[2]x[0].
    for (size_t k = 0; k < h.size() && k <= i; ++k) {
      sum += h[k] * x[i - k];
    }
    y[i] = sum;
  }
  return y;
}

// A complex double filter in its own buffer, as the I/Q decimator keeps one.
struct Fir64fc {
  // Asks for the size, allocates, then lets Init build the state in the buffer. The null delay
  // line means the filter starts from silence.
  explicit Fir64fc(const std::vector<Ipp64fc>& taps) {
    int size = 0;
    EXPECT_EQ(ippsFIRGetStateSize_64fc(static_cast<int>(taps.size()), &size), ippStsNoErr);
    buffer.resize(static_cast<size_t>(size));
    EXPECT_EQ(ippsFIRInit_64fc(&state, taps.data(), static_cast<int>(taps.size()), nullptr,
                               buffer.data()),
              ippStsNoErr);
  }
  // Holds the filter's state, so it must live as long as the state pointer is used and must not be
  // resized after Init.
  std::vector<Ipp8u> buffer;
  IppsFIRState_64fc* state = nullptr;
};

// Block sizes that cut the stream at awkward places, including single samples
// and blocks longer than one overlap-save chunk.
const int kCuts[] = {1, 7, 4096, 3, 9000, 250, 1};

// Walks through total samples and calls run(offset, count) for consecutive blocks, repeating the
// list of cuts as often as needed.
template <typename Run>
void FilterInBlocks(int total, Run run) {
  int done = 0;
  for (size_t i = 0; done < total; ++i) {
    // The last block is cut to what remains. For 20000 samples one pass of the list covers 13358,
    // and the second ends when its 9000 is cut to 2535.
    const int n = std::min(kCuts[i % std::size(kCuts)], total - done);
    run(done, n);
    done += n;
  }
}

// Checks the design through its coefficients, meaning their sum and symmetry, and through its
// frequency response at one point each in the pass band, at the cut-off and in the stop band.
TEST(IppFirTest, LowpassDesignIsNormalisedSymmetricAndRejectsTheStopBand) {
  for (int len : {256, 1024, 2048}) {
    SCOPED_TRACE(len);
    std::vector<double> taps(static_cast<size_t>(len));
    ASSERT_EQ(ippsFIRGenLowpass_64f(0.05, taps.data(), len, ippWinBlackman, ippTrue), ippStsNoErr);
    double sum = 0.0;
    for (int i = 0; i < len; ++i) {
      sum += taps[i];
      // Mirror symmetry about the middle gives the filter linear phase, so the tones it passes are
      // delayed equally.
      EXPECT_NEAR(taps[i], taps[len - 1 - i], 1e-15);
    }
    // The sum of the taps is the gain at zero frequency, which normalisation sets to 1.
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Evaluates the taps' Fourier sum at f cycles per sample and returns its magnitude in dB. An
    // amplitude of one half gives 20 log10(0.5) = -6.02.
    auto gainDb = [&](double f) {
      Complex h = 0.0;
      for (int i = 0; i < len; ++i) {
        h += taps[i] * std::polar(1.0, -2.0 * std::numbers::pi * f * i);
      }
      return 20.0 * std::log10(std::abs(h));
    };
    EXPECT_NEAR(gainDb(0.02), 0.0, 0.01);   // pass band
    EXPECT_NEAR(gainDb(0.05), -6.02, 0.1);  // windowed sinc: half amplitude at the cut-off
    EXPECT_LT(gainDb(0.1), -70.0);          // stop band
  }
  // Without normalisation the sinc keeps its 2 x cut-off factor: unit gain
  // at zero frequency up to the window's small ripple.
  std::vector<double> raw(1024);
  ASSERT_EQ(ippsFIRGenLowpass_64f(0.1, raw.data(), 1024, ippWinBlackman, ippFalse), ippStsNoErr);
  double sum = 0.0;
  for (double t : raw) {
    sum += t;
  }
  EXPECT_NEAR(sum, 1.0, 1e-3);
}

// Checks the design and the complex filter together, by filtering unit tones in place and
// measuring the largest output magnitude.
TEST(IppFirTest, DesignedLowpassPassesAnInBandToneAndRejectsAStopBandTone) {
  const int len = 2048;
  std::vector<double> real(len);
  ASSERT_EQ(ippsFIRGenLowpass_64f(0.05, real.data(), len, ippWinBlackman, ippTrue), ippStsNoErr);
  std::vector<Ipp64fc> taps(len);
  for (int i = 0; i < len; ++i) {
    taps[i] = {real[i], 0.0};
  }
  // The negative frequencies turn the other way. Real taps respond equally to f and -f, so -0.02
  // must pass and -0.3 must be rejected.
  for (double f : {0.01, -0.02, 0.1, -0.3}) {
    SCOPED_TRACE(f);
    // A new filter for each tone keeps the tail of the previous one out of the measurement.
    Fir64fc fir(taps);
    const int n = 16384;
    std::vector<Ipp64fc> x(n);
    for (int i = 0; i < n; ++i) {
      const Complex v = std::polar(1.0, 2.0 * std::numbers::pi * f * i);
      x[i] = {v.real(), v.imag()};
    }
    ASSERT_EQ(ippsFIR_64fc(x.data(), x.data(), n, fir.state), ippStsNoErr);
    double peak = 0.0;
    // Until len inputs have arrived, the output still contains the step from silence to the tone,
    // which would raise the peak in the stop band.
    for (int i = len; i < n; ++i) {  // after the filter has filled
      peak = std::max(peak, std::abs(Complex(x[i].re, x[i].im)));
    }
    if (std::abs(f) < 0.05) {
      EXPECT_NEAR(peak, 1.0, 1e-3);
    } else {
      // An amplitude of 3e-4 is about -70.5 dB, in line with the stop-band limit of the design
      // test.
      EXPECT_LT(peak, 3e-4);
    }
  }
}

// Compares four kinds of filter with one direct convolution computed in double. The lengths
// include a single tap, which needs no history, and 2048 taps, where the double-precision engine
// uses 8192 points and takes 6145 new inputs per chunk, so the block of 9000 spans two chunks.
TEST(IppFirTest, FiltersMatchDirectConvolutionAndCarryStateAcrossBlocks) {
  const int n = 20000;
  for (int tapCount : {1, 5, 100, 2048}) {
    SCOPED_TRACE(tapCount);
    const std::vector<Ipp64fc> taps = RandomComplex(tapCount, 3u + tapCount);
    const std::vector<Ipp64fc> x = RandomComplex(n, 11u + tapCount);

    std::vector<Complex> hc, xc;
    for (const auto& v : taps) hc.emplace_back(v.re, v.im);
    for (const auto& v : x) xc.emplace_back(v.re, v.im);
    const std::vector<Complex> expected = DirectConvolution(hc, xc);

    Fir64fc fir(taps);
    std::vector<Ipp64fc> y(n);
    FilterInBlocks(n, [&](int at, int count) {
      // A failed ASSERT inside the lambda returns from the lambda alone, so the later blocks still
      // run.
      ASSERT_EQ(ippsFIR_64fc(x.data() + at, y.data() + at, count, fir.state), ippStsNoErr);
    });
    for (int i = 0; i < n; ++i) {
      // Each output sums up to tapCount products, so the allowed error grows in proportion: 1e-11
      // for one tap, about 2e-8 for 2048.
      ASSERT_NEAR(std::abs(Complex(y[i].re, y[i].im) - expected[i]), 0.0, 1e-11 * tapCount) << i;
    }

    // Real double filter (the Hilbert path), in place.
    const std::vector<double> hr = RealParts(taps);
    std::vector<double> xr = RealParts(x);
    // The reference must be computed before filtering, because the calls below overwrite xr with
    // their output.
    const std::vector<double> expectedReal = DirectConvolution(hr, xr);
    IppsFIRState_64f* real = nullptr;
    // This form allocates the state itself, so no buffer is supplied and the matching Free call
    // must release it.
    ASSERT_EQ(ippsFIRInitAlloc_64f(&real, hr.data(), tapCount, nullptr), ippStsNoErr);
    FilterInBlocks(n, [&](int at, int count) {
      ASSERT_EQ(ippsFIR_64f(xr.data() + at, xr.data() + at, count, real), ippStsNoErr);
    });
    ippsFIRFree_64f(real);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(xr[i], expectedReal[i], 1e-11 * tapCount) << i;
    }

    // Single precision (the audio engine's IF filter and low-pass).
    std::vector<Ipp32fc> tf(tapCount), xf(n);
    std::vector<float> hf(tapCount), rf(n);
    for (int k = 0; k < tapCount; ++k) {
      tf[k] = {static_cast<float>(taps[k].re), static_cast<float>(taps[k].im)};
      hf[k] = static_cast<float>(hr[k]);
    }
    for (int i = 0; i < n; ++i) {
      xf[i] = {static_cast<float>(x[i].re), static_cast<float>(x[i].im)};
      rf[i] = static_cast<float>(x[i].re);
    }
    IppsFIRState_32fc* fc = nullptr;
    IppsFIRState_32f* fr = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32fc(&fc, tf.data(), tapCount, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsFIRInitAlloc_32f(&fr, hf.data(), tapCount, nullptr), ippStsNoErr);
    FilterInBlocks(n, [&](int at, int count) {
      // Both single-precision filters also run in place, each with its own state, since their
      // histories advance separately.
      ASSERT_EQ(ippsFIR_32fc(xf.data() + at, xf.data() + at, count, fc), ippStsNoErr);
      ASSERT_EQ(ippsFIR_32f(rf.data() + at, rf.data() + at, count, fr), ippStsNoErr);
    });
    ippsFIRFree_32fc(fc);
    ippsFIRFree_32f(fr);
    // The tolerance grows with the square root of the tap count, as rounding errors of mixed sign
    // largely average out. It is 2e-4 for one tap and 2e-3 for 100.
    const double tolerance = 2e-5 * std::sqrt(static_cast<double>(tapCount)) * 10;
    for (int i = 0; i < n; ++i) {
      // The reference comes from the double-precision data, so the difference includes narrowing
      // the taps and inputs to float.
      ASSERT_NEAR(std::abs(Complex(xf[i].re, xf[i].im) - expected[i]), 0.0, tolerance) << i;
      ASSERT_NEAR(rf[i], expectedReal[i], tolerance) << i;
    }
  }
}

TEST(IppFirTest, BadArgumentsAreRefused) {
  std::vector<double> taps(8, 0.0);
  // The cut-off must lie strictly between 0 and 0.5 cycles per sample; this call and the next try
  // both ends.
  EXPECT_EQ(ippsFIRGenLowpass_64f(0.5, taps.data(), 8, ippWinBlackman, ippTrue),
            ippStsFilterFrequencyErr);
  EXPECT_EQ(ippsFIRGenLowpass_64f(0.0, taps.data(), 8, ippWinBlackman, ippTrue),
            ippStsFilterFrequencyErr);
  EXPECT_EQ(ippsFIRGenLowpass_64f(0.1, taps.data(), 1, ippWinBlackman, ippTrue), ippStsFIRLenErr);
  EXPECT_EQ(ippsFIRGenLowpass_64f(0.1, taps.data(), 8, static_cast<IppWinType>(3), ippTrue),
            ippStsBadArgErr);
  int size = 0;
  EXPECT_EQ(ippsFIRGetStateSize_64fc(0, &size), ippStsFIRLenErr);
  // A delay line that is not silence is refused, not guessed at.
  std::vector<double> line(8, 0.0);
  line[3] = 1.0;
  IppsFIRState_64f* state = nullptr;
  EXPECT_EQ(ippsFIRInitAlloc_64f(&state, taps.data(), 8, line.data()), ippStsBadArgErr);
  // A refused call must leave no state behind that the caller might use or have to free.
  EXPECT_EQ(state, nullptr);
}

// Response of order-N taps (b then a) at f cycles per sample, in dB.
double ResponseDb(const std::vector<double>& taps, int order, double f) {
  // Evaluates numerator and denominator at the same point on the unit circle and takes the ratio.
  // For order 2 the taps are b0 b1 b2 a0 a1 a2, so the denominator starts at index order + 1 = 3.
  Complex num = 0.0, den = 0.0;
  for (int k = 0; k <= order; ++k) {
    const Complex z = std::polar(1.0, -2.0 * std::numbers::pi * f * k);
    num += taps[k] * z;
    den += taps[order + 1 + k] * z;
  }
  return 20.0 * std::log10(std::abs(num / den));
}

// One design and the two response values that identify it, at the cut-off and at the far end of
// the pass band.
struct IirCase {
  IppsIIRFilterType type;
  bool highpass;
  int order;
  // In dB. The Butterworth rows expect the same response with 0.2 as with 0.0, so the value
  // matters only to the Chebyshev rows.
  double ripple;
  // Butterworth designs pass half the power here, 10 log10(0.5) = -3.0103 dB; Chebyshev designs
  // are down by exactly their ripple.
  double atCutoffDb;  // the response at the cut-off
  double passDb;      // at 0 (low-pass) or half the rate (high-pass)
};

TEST(IppIirTest, DesignsMeetTheirTextbookResponses) {
  const IirCase cases[] = {
      {ippButterworth, false, 1, 0.2, -3.0103, 0.0},  // the FM de-emphasis
      {ippButterworth, false, 4, 0.0, -3.0103, 0.0},
      {ippButterworth, true, 2, 0.0, -3.0103, 0.0},
      {ippChebyshev1, true, 1, 0.2, -0.2, 0.0},  // the audio high-pass
      {ippChebyshev1, true, 3, 0.5, -0.5, 0.0},
      {ippChebyshev1, false, 2, 1.0, -1.0,
       -1.0},  // even order: pass band starts at the ripple edge
  };
  const double cutoff = 0.01;
  for (const IirCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << " high " << c.highpass << " order " << c.order);
    // An order-N design has N + 1 numerator and N + 1 denominator coefficients, hence 2N + 2
    // values.
    std::vector<double> taps(2 * c.order + 2);
    const IppStatus status =
        c.highpass ? ippsIIRGenHighpass_64f(cutoff, c.ripple, c.order, taps.data(), c.type)
                   : ippsIIRGenLowpass_64f(cutoff, c.ripple, c.order, taps.data(), c.type);
    ASSERT_EQ(status, ippStsNoErr);
    EXPECT_NEAR(ResponseDb(taps, c.order, cutoff), c.atCutoffDb, 1e-6);
    // At zero frequency each z is 1 and at half the rate z alternates between 1 and -1, so these
    // are the two ends of the spectrum.
    EXPECT_NEAR(ResponseDb(taps, c.order, c.highpass ? 0.5 : 0.0), c.passDb, 1e-9);
    // Far into the stop band.
    EXPECT_LT(ResponseDb(taps, c.order, c.highpass ? cutoff / 100.0 : 0.45), -20.0);
  }
}

TEST(IppIirTest, FilterCarriesStateAcrossBlocksAndRefusesBadArguments) {
  std::vector<double> design(4);
  // For order 1 the four values are b0, b1, a0 and a1, the order in which the difference equation
  // below reads them.
  ASSERT_EQ(ippsIIRGenHighpass_64f(0.002, 0.2, 1, design.data(), ippChebyshev1), ippStsNoErr);
  const std::vector<float> taps(design.begin(), design.end());
  // The caller passes in the buffer because the returned state lives inside it; a buffer local to
  // the lambda would be gone on return.
  auto makeFilter = [&](std::vector<Ipp8u>& buffer) {
    int size = 0;
    EXPECT_EQ(ippsIIRGetStateSize_32f(1, &size), ippStsNoErr);
    buffer.resize(static_cast<size_t>(size));
    IppsIIRState_32f* state = nullptr;
    EXPECT_EQ(ippsIIRInit_32f(&state, taps.data(), 1, nullptr, buffer.data()), ippStsNoErr);
    return state;
  };
  const int n = 5000;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.5f + 0.25f * static_cast<float>(std::sin(0.3 * i));  // DC the high-pass removes
  }
  std::vector<Ipp8u> wholeBuffer, splitBuffer;
  IppsIIRState_32f* whole = makeFilter(wholeBuffer);
  IppsIIRState_32f* split = makeFilter(splitBuffer);
  std::vector<float> y(n), z = x;
  ASSERT_EQ(ippsIIR_32f(x.data(), y.data(), n, whole), ippStsNoErr);
  // Filters the same input in pieces and in place, so state lost at a block edge would make z
  // differ from y.
  FilterInBlocks(n, [&](int at, int count) {
    ASSERT_EQ(ippsIIR_32f_I(z.data() + at, count, split), ippStsNoErr);
  });
  // Cutting the stream must not change the arithmetic at all, so the two results are compared
  // without tolerance.
  EXPECT_EQ(y, z);
  // The recursion against its difference equation, in double.
  double prevX = 0.0, prevY = 0.0;
  for (int i = 0; i < n; ++i) {
    // Feeds back its own double-precision output and not y, so an error building up in the float
    // recursion would show as a growing difference.
    const double out = (design[0] * x[i] + design[1] * prevX - design[3] * prevY) / design[2];
    ASSERT_NEAR(y[i], out, 1e-5) << i;
    prevX = x[i];
    prevY = out;
  }
  // By the last sample the constant 0.5 has died away. The sine, at 0.3 radians or about 0.048
  // cycles per sample, lies over twenty times above the cut-off and comes through almost
  // unchanged.
  EXPECT_LT(std::abs(y[n - 1] - 0.25f * static_cast<float>(std::sin(0.3 * (n - 1)))), 0.02);

  std::vector<double> t(4);
  EXPECT_EQ(ippsIIRGenLowpass_64f(0.6, 0.2, 1, t.data(), ippButterworth), ippStsFilterFrequencyErr);
  EXPECT_EQ(ippsIIRGenLowpass_64f(0.1, 0.2, 0, t.data(), ippButterworth), ippStsIIROrderErr);
  // Zero ripple is refused for a Chebyshev design, although the Butterworth designs above accept
  // it.
  EXPECT_EQ(ippsIIRGenLowpass_64f(0.1, 0.0, 1, t.data(), ippChebyshev1), ippStsBadArgErr);
  // The third value is a0, by which the recursion divides, so zero must be refused at set-up.
  const float zeroA0[] = {1.0f, 1.0f, 0.0f, 0.5f};
  std::vector<Ipp8u> buffer(4096);
  IppsIIRState_32f* state = nullptr;
  EXPECT_EQ(ippsIIRInit_32f(&state, zeroA0, 1, nullptr, buffer.data()), ippStsDivByZeroErr);
}

}  // namespace
