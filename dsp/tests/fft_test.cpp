// FFT classes: results against a
// double-precision DFT for every length 2^0 .. 2^16, the scaling conventions
// the engines' arithmetic depends on, and the packed half-spectrum layout.

#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/detail/fft_separate_halves.h"
#include "dsp/tests/fft_reference.h"
#include "dsp/vector.h"

namespace {

using dsp_test::Complex;
using dsp_test::ReferenceDft;
using dsp_test::Signal;
using dsp_test::SinglePrecisionTolerance;

// Compares all bins with the reference multiplied by scale; the tolerance shrinks by the same
// factor, so divided results are held to the same relative accuracy. With scale 1 it also serves
// to check that an input was kept. A failed ASSERT leaves only this helper, and the calling test
// goes on.
void ExpectSpectrum(const Signal& expected, const Cplx32f* actual, double scale) {
  const double tolerance = SinglePrecisionTolerance(expected.size(), scale);
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_NEAR(actual[k].re, expected[k].real() * scale, tolerance) << "bin " << k;
    ASSERT_NEAR(actual[k].im, expected[k].imag() * scale, tolerance) << "bin " << k;
  }
}

// The packed half spectrum a real block of n samples must give.
std::vector<Complex> Packed(const Signal& spectrum) {
  // The DC and N/2 bins of a real block have no imaginary part, so they share entry 0. For n = 8,
  // bins 0 and 4 go into entry 0 and bins 1 to 3 follow; bins 5 to 7 are conjugates of 3 to 1 and
  // are left out.
  const size_t n = spectrum.size();
  // For n = 1 there is still one entry, and n / 2 = 0 makes both of its parts the DC value.
  std::vector<Complex> packed(n > 1 ? n / 2 : 1);
  packed[0] = {spectrum[0].real(), spectrum[n / 2].real()};
  for (size_t k = 1; k < n / 2; ++k) {
    packed[k] = spectrum[k];
  }
  return packed;
}

// The test parameter is the order, the base-2 logarithm of the length, which is also what the FFT
// constructors take.
class FftLengthTest : public ::testing::TestWithParam<int> {
 protected:
  int order() const { return GetParam(); }
  size_t n() const { return size_t{1} << order(); }
};

// All three scalings must give the same undivided forward result; for the complex class the
// forward setting has no effect in this direction.
TEST_P(FftLengthTest, ComplexForwardIsUndividedInPlaceAndOutOfPlace) {
  const Signal x = dsp_test::RandomSignal(n(), 100u + static_cast<unsigned>(order()));
  const Signal expected = ReferenceDft(x, FFTW_FORWARD);
  for (const DSP::FFTScaling scaling : {DSP::FFTScaleForward, DSP::FFTScaleInverse, DSP::FFTScaleNone}) {
    DSP::FFT_32fc fft(order(), scaling);
    std::vector<Cplx32f> in = dsp_test::ToCplx32f(x);
    std::vector<Cplx32f> out(n());
    fft.FwdFFT(in.data(), out.data());
    ExpectSpectrum(expected, out.data(), 1.0);
    // This has to be checked before the in-place call below replaces the input with its spectrum.
    ExpectSpectrum(x, in.data(), 1.0);  // input preserved
    fft.FwdFFT(in.data(), in.data());
    ExpectSpectrum(expected, in.data(), 1.0);
  }
}

// Here the random values stand for a spectrum, and the reference is the undivided backward DFT.
// Only FFTScaleInverse may bring in the factor 1/N.
TEST_P(FftLengthTest, ComplexInverseIsDividedOnlyForInverseScaling) {
  const Signal x = dsp_test::RandomSignal(n(), 200u + static_cast<unsigned>(order()));
  const Signal expected = ReferenceDft(x, FFTW_BACKWARD);
  const struct {
    DSP::FFTScaling scaling;
    double scale;
  } cases[] = {{DSP::FFTScaleInverse, 1.0 / static_cast<double>(n())},
               {DSP::FFTScaleForward, 1.0},
               {DSP::FFTScaleNone, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaling);
    DSP::FFT_32fc fft(order(), c.scaling);
    std::vector<Cplx32f> in = dsp_test::ToCplx32f(x);
    std::vector<Cplx32f> out(n());
    fft.InvFFT(in.data(), out.data());
    ExpectSpectrum(expected, out.data(), c.scale);
    ExpectSpectrum(x, in.data(), 1.0);
    fft.InvFFT(in.data(), in.data());
    ExpectSpectrum(expected, in.data(), c.scale);
  }
}

// Unlike the complex class, the real forward transform does divide by N under FFTScaleForward.
// Both placements must agree with the packed reference.
TEST_P(FftLengthTest, RealForwardGivesThePackedHalfSpectrum) {
  const Signal x = dsp_test::RandomSignal(n(), 300u + static_cast<unsigned>(order()), true);
  const std::vector<Complex> packed = Packed(ReferenceDft(x, FFTW_FORWARD));
  std::vector<float> in(n());
  for (size_t i = 0; i < n(); ++i) {
    in[i] = static_cast<float>(x[i].real());
  }
  for (const auto& [scaling, scale] : {std::pair{DSP::FFTScaleForward, 1.0 / static_cast<double>(n())},
                                       std::pair{DSP::FFTScaleNone, 1.0}}) {
    DSP::FFT_32f fft(order(), scaling);
    std::vector<Cplx32f> out(packed.size());
    fft.FwdFFT(in.data(), out.data());
    // In place, the reals enter in the array that receives the spectrum.
    DSP::FFT_32f inPlaceFft(order(), scaling, DSP::FFTPlacement::kInPlace);
    DSP::Vector<Cplx32f> inPlace;
    // n reals fill n / 2 complex entries exactly, two floats to an entry. For n = 1 the one entry
    // has room for two floats and only the first is set.
    inPlace.resize(static_cast<int64_t>(packed.size()));
    std::copy(in.begin(), in.end(), reinterpret_cast<float*>(inPlace.mem));
    inPlaceFft.FwdFFTInPlace(inPlace.mem);
    const double tolerance = SinglePrecisionTolerance(n(), scale);
    for (size_t k = 0; k < packed.size(); ++k) {
      ASSERT_NEAR(out[k].re, packed[k].real() * scale, tolerance) << "entry " << k;
      ASSERT_NEAR(out[k].im, packed[k].imag() * scale, tolerance) << "entry " << k;
      ASSERT_NEAR(inPlace.mem[k].re, packed[k].real() * scale, tolerance) << "in place, entry " << k;
      ASSERT_NEAR(inPlace.mem[k].im, packed[k].imag() * scale, tolerance) << "in place, entry " << k;
    }
  }
}

// A caller's arrays at any alignment (here off by one float, which the
// transform's complex view of the input must cope with) give the result of
// aligned ones, and the input is kept.
TEST(FftRealForwardTest, AnyAlignmentGivesTheAlignedResultAndKeepsTheInput) {
  constexpr int kOrder = 10;
  constexpr size_t kN = size_t{1} << kOrder;
  const Signal x = dsp_test::RandomSignal(kN, 77u, true);
  // The extra float leaves room for all kN samples when they start at index 1.
  std::vector<float> aligned(kN), shifted(kN + 1);
  for (size_t i = 0; i < kN; ++i) {
    aligned[i] = shifted[i + 1] = static_cast<float>(x[i].real());
  }
  // The copy includes the unused leading float, so a write just before the input would show up
  // too.
  const std::vector<float> kept = shifted;
  DSP::FFT_32f fft(kOrder, DSP::FFTScaleForward);
  std::vector<Cplx32f> expected(kN / 2), out(kN / 2 + 1);
  fft.FwdFFT(aligned.data(), expected.data());
  // Moving by one float is half an entry, so the result spans 1025 floats from the array's start
  // at kN = 1024. The spare entry gives 1026, enough to keep the last value inside.
  auto* oddOut = reinterpret_cast<Cplx32f*>(reinterpret_cast<float*>(out.data()) + 1);
  fft.FwdFFT(shifted.data() + 1, oddOut);
  EXPECT_EQ(shifted, kept);
  const double tolerance = SinglePrecisionTolerance(kN, 1.0 / kN);
  // The two results are compared within the rounding tolerance, not bit for bit.
  for (size_t k = 0; k < kN / 2; ++k) {
    ASSERT_NEAR(oddOut[k].re, expected[k].re, tolerance) << "entry " << k;
    ASSERT_NEAR(oddOut[k].im, expected[k].im, tolerance) << "entry " << k;
  }
}

// Every version of the pass that turns the half-length complex transform into
// the packed half spectrum follows its formula, for quarters that end in each
// part of the vector steps, the middle entry and the single-value tail; a
// pass from a later entry separates only the entries from there to their
// mirrors and leaves the others as they were.
TEST(FftRealForwardTest, EveryVersionOfTheSeparatingPassFollowsTheFormula) {
  using Pass = void (*)(Cplx32f*, const Cplx32f*, int, int, float);
  // All versions share one signature: data changed in place, twiddles, first entry, quarter length
  // and half the scale. A new version only needs a row here to be tested.
  std::vector<std::pair<const char*, Pass>> passes = {{"baseline", DSP::detail::SeparateHalvesBaseline},
                                                      {"dispatched", DSP::detail::SeparateHalves}};
#if defined(__x86_64__)
  // Calling this version on a processor without AVX2 would stop the test with an illegal
  // instruction, so support is asked for at run time.
  if (__builtin_cpu_supports("avx2")) passes.emplace_back("avx2", DSP::detail::SeparateHalvesAvx2);
#endif
  constexpr double kScale = 0.25;
  for (const int quarter : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 64}) {
    // n is the length of the real transform, so the complex data has n / 2 entries and the pairs k
    // and n / 2 - k meet at quarter. The pass takes lengths that are no power of two, such as n =
    // 12 for quarter 3.
    const int n = 4 * quarter;
    const Signal z = dsp_test::RandomSignal(static_cast<size_t>(n / 2), 90u + static_cast<unsigned>(quarter));
    // Indices 1 to quarter are used, hence the extra element; index 0 stays zero.
    std::vector<Cplx32f> twiddles(quarter + 1);
    std::vector<Complex> expected(n / 2);
    for (int k = 1; k <= quarter; ++k) {
      // The twiddle already contains the factor -i and half the scale, so the pass needs one
      // complex multiplication for a pair. At k = quarter, w is -i and t becomes -kScale / 2, a
      // real number.
      const Complex w = std::polar(1.0, -2.0 * std::numbers::pi * k / n);
      const Complex t = Complex(0.0, -1.0) * w * (kScale / 2);
      twiddles[k] = {static_cast<float>(t.real()), static_cast<float>(t.imag())};
      const Complex a = z[k];
      // With a = z[k] and b the conjugate of its mirror, a + b is twice the transform of the even
      // samples and a - b carries the odd ones. That doubling is why half of kScale is used.
      const Complex b = std::conj(z[n / 2 - k]);
      expected[k] = (kScale / 2) * (a + b) + t * (a - b);
      // The mirror entry comes from the same two terms with the sign of t changed and the result
      // conjugated. At k = quarter both assignments hit the same entry, and both give kScale *
      // conj(z[k]).
      expected[n / 2 - k] = std::conj((kScale / 2) * (a + b) - t * (a - b));
    }
    for (const auto& [name, pass] : passes) {
      // The second start lies past the middle of the quarter; for quarter 1 both starts are 1.
      for (const int from : {1, quarter / 2 + 1}) {
        SCOPED_TRACE(testing::Message() << name << " quarter " << quarter << " from " << from);
        std::vector<Cplx32f> data(n / 2);
        for (int i = 0; i < n / 2; ++i) {
          data[i] = {static_cast<float>(z[i].real()), static_cast<float>(z[i].imag())};
        }
        const std::vector<Cplx32f> before = data;
        // The pass overwrites its data, so each run starts from a fresh array and a copy is kept
        // for the entries it must not touch.
        pass(data.data(), twiddles.data(), from, quarter, static_cast<float>(kScale / 2));
        for (int k = 0; k < n / 2; ++k) {
          // For quarter 8 and from 5, entries 5 to 11 are separated while 0 to 4 and 12 to 15 must
          // be exactly as before. Entry 0 is outside the range for both starts, since from is at
          // least 1.
          if (k < from || k > n / 2 - from) {
            EXPECT_EQ(data[k].re, before[k].re) << "entry " << k;
            EXPECT_EQ(data[k].im, before[k].im) << "entry " << k;
            continue;
          }
          ASSERT_NEAR(data[k].re, expected[k].real(), 1e-5) << "entry " << k;
          ASSERT_NEAR(data[k].im, expected[k].imag(), 1e-5) << "entry " << k;
        }
      }
    }
  }
}

// The expansion needs an even length.
class EvenFftLengthTest : public FftLengthTest {};

// Runs the packed output of the real transform through ConjPerm_32fc and expects the same spectrum
// as a full complex DFT, so both sides must agree on the layout of entry 0.
TEST_P(EvenFftLengthTest, PackedSpectrumExpandsToTheFullSpectrum) {
  const Signal x = dsp_test::RandomSignal(n(), 400u + static_cast<unsigned>(order()), true);
  std::vector<float> in(n());
  for (size_t i = 0; i < n(); ++i) {
    in[i] = static_cast<float>(x[i].real());
  }
  DSP::FFT_32f fft(order(), DSP::FFTScaleNone);
  std::vector<Cplx32f> packed(n() / 2);
  fft.FwdFFT(in.data(), packed.data());
  std::vector<Cplx32f> full(n());
  // The length passed is that of the full spectrum, twice the number of packed entries.
  DSP::ConjPerm_32fc(reinterpret_cast<const float*>(packed.data()), full.data(), static_cast<int>(n()));
  ExpectSpectrum(ReferenceDft(x, FFTW_FORWARD), full.data(), 1.0);
}

// Neither direction divides, so a forward and an inverse call in a row multiply the data by N.
// Both calls here work in place, on a buffer refilled for each direction.
TEST_P(FftLengthTest, ComplexDoubleTransformsAreUndividedBothWays) {
  const Signal x = dsp_test::RandomSignal(n(), 500u + static_cast<unsigned>(order()));
  DSP::FFT_64fc fft(order());
  for (const int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
    const Signal expected = ReferenceDft(x, sign);
    std::vector<Cplx64f> buffer(n());
    for (size_t i = 0; i < n(); ++i) {
      buffer[i] = {x[i].real(), x[i].imag()};
    }
    if (sign == FFTW_FORWARD) {
      fft.FwdFFT(buffer.data(), buffer.data());
    } else {
      fft.InvFFT(buffer.data(), buffer.data());
    }
    // The single-precision bound is used although the transform is in double.
    const double tolerance = SinglePrecisionTolerance(n(), 1.0);
    for (size_t k = 0; k < n(); ++k) {
      ASSERT_NEAR(buffer[k].re, expected[k].real(), tolerance) << "bin " << k;
      ASSERT_NEAR(buffer[k].im, expected[k].imag(), tolerance) << "bin " << k;
    }
  }
}

// The round trip needs no further scaling, because the factor 1/N was applied on the way forward.
// The spectrum is checked for all orders, the way back only for short ones.
TEST_P(FftLengthTest, RealDoubleForwardIsDividedAndInverseUndoesIt) {
  const Signal x = dsp_test::RandomSignal(n(), 600u + static_cast<unsigned>(order()), true);
  const std::vector<Complex> packed = Packed(ReferenceDft(x, FFTW_FORWARD));
  std::vector<double> in(n());
  for (size_t i = 0; i < n(); ++i) {
    in[i] = x[i].real();
  }
  DSP::FFT_64f fft(order());
  std::vector<Cplx64f> out(packed.size());
  fft.FwdFFT(in.data(), out.data());
  const double scale = 1.0 / static_cast<double>(n());
  const double tolerance = SinglePrecisionTolerance(n(), scale);
  for (size_t k = 0; k < packed.size(); ++k) {
    ASSERT_NEAR(out[k].re, packed[k].real() * scale, tolerance) << "entry " << k;
    ASSERT_NEAR(out[k].im, packed[k].imag() * scale, tolerance) << "entry " << k;
  }
  // N squared is about a million at order 10 but over four billion at order 16. The forward checks
  // above have already run by this point.
  if (order() > 10) {
    return;  // the inverse is a direct O(N^2) sum
  }
  std::vector<double> back(n());
  fft.InvFFT(out.data(), back.data());
  for (size_t i = 0; i < n(); ++i) {
    ASSERT_NEAR(back[i], in[i], 1e-5) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, FftLengthTest, ::testing::Range(0, 17));
// Starts at order 1, since order 0 has the odd length 1. Deriving the fixture shares its helpers
// only; the tests of FftLengthTest are not run again.
INSTANTIATE_TEST_SUITE_P(Orders, EvenFftLengthTest, ::testing::Range(1, 17));

// The worked cases the engines' arithmetic is written against.
TEST(FftScalingTest, WorkedCasesOfEightPoints) {
  std::vector<Cplx32f> ones(8, Cplx32f{1.0f, 0.0f});
  std::vector<Cplx32f> out(8);

  DSP::FFT_32fc none(3, DSP::FFTScaleNone);
  // Bin 0 is the plain sum of eight ones, 8, and the other bins cancel.
  none.FwdFFT(ones.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].re, 8.0f);
  for (int k = 1; k < 8; ++k) {
    EXPECT_NEAR(std::abs(Complex(out[k].re, out[k].im)), 0.0, 1e-6);
  }
  std::vector<Cplx32f> impulse(8, Cplx32f{0.0f, 0.0f});
  // A lone 8 in bin 0 gives 8 in every sample undivided, and 8 / 8 = 1 with inverse scaling.
  impulse[0] = {8.0f, 0.0f};
  none.InvFFT(impulse.data(), out.data());
  for (const Cplx32f& v : out) {
    EXPECT_FLOAT_EQ(v.re, 8.0f);
    EXPECT_FLOAT_EQ(v.im, 0.0f);
  }
  DSP::FFT_32fc inverseScaled(3, DSP::FFTScaleInverse);
  inverseScaled.InvFFT(impulse.data(), out.data());
  for (const Cplx32f& v : out) {
    EXPECT_FLOAT_EQ(v.re, 1.0f);
  }
  DSP::FFT_32fc forwardScaled(3, DSP::FFTScaleForward);
  forwardScaled.FwdFFT(ones.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].re, 8.0f) << "the forward transform is never divided";

  std::vector<float> realOnes(8, 1.0f);
  std::vector<float> alternating = {1, -1, 1, -1, 1, -1, 1, -1};
  std::vector<Cplx32f> packed(4);
  DSP::FFT_32f realForward(3, DSP::FFTScaleForward);
  // The same scaling constant that left the complex result at 8 gives 8 / 8 = 1 here. The
  // imaginary part of entry 0 is the N/2 bin, which is 0 for a constant block.
  realForward.FwdFFT(realOnes.data(), packed.data());
  EXPECT_FLOAT_EQ(packed[0].re, 1.0f);
  EXPECT_FLOAT_EQ(packed[0].im, 0.0f);
  for (int k = 1; k < 4; ++k) {
    EXPECT_NEAR(std::abs(Complex(packed[k].re, packed[k].im)), 0.0, 1e-7);
  }
  // Alternating signs are the N/2 frequency itself, so DC cancels and the 1 appears in the
  // imaginary part of entry 0.
  realForward.FwdFFT(alternating.data(), packed.data());
  EXPECT_FLOAT_EQ(packed[0].re, 0.0f);
  EXPECT_FLOAT_EQ(packed[0].im, 1.0f);
  DSP::FFT_32f realNone(3, DSP::FFTScaleNone);
  realNone.FwdFFT(realOnes.data(), packed.data());
  EXPECT_FLOAT_EQ(packed[0].re, 8.0f);
}

// The inverse of this class is expected to write nothing; a caller that relied on it would keep
// whatever its output array held, here 42.
TEST(FftScalingTest, RealInverseOfTheSinglePrecisionForwardLeavesItsOutputAlone) {
  DSP::FFT_32f fft(3, DSP::FFTScaleNone);
  std::vector<Cplx32f> packed(4, Cplx32f{1.0f, 1.0f});
  std::vector<float> out(8, 42.0f);
  fft.InvFFT(packed.data(), out.data());
  EXPECT_EQ(out, std::vector<float>(8, 42.0f));
}

// An impulse of 1 has 1 in all 16 bins. Going back undivided sums them to 16 at sample 0, and they
// cancel elsewhere.
TEST(FftScalingTest, ComplexDoubleImpulseAndFlatSpectrum) {
  DSP::FFT_64fc fft(4);
  std::vector<Cplx64f> impulse(16, Cplx64f{0.0, 0.0});
  impulse[0] = {1.0, 0.0};
  std::vector<Cplx64f> out(16);
  fft.FwdFFT(impulse.data(), out.data());
  for (const Cplx64f& v : out) {
    EXPECT_DOUBLE_EQ(v.re, 1.0);
    EXPECT_DOUBLE_EQ(v.im, 0.0);
  }
  fft.InvFFT(out.data(), out.data());
  EXPECT_DOUBLE_EQ(out[0].re, 16.0);
  for (int i = 1; i < 16; ++i) {
    EXPECT_NEAR(out[i].re, 0.0, 1e-6);
  }
}

// The first two floats are the DC and N/2 values, which become bins 0 and 2 with zero imaginary
// parts. The pair 3, 4 is bin 1, and bin 3 is its conjugate.
TEST(ConjPermTest, ExpandsFourPackedValues) {
  const float packed[] = {1.0f, 2.0f, 3.0f, 4.0f};
  Cplx32f full[4];
  DSP::ConjPerm_32fc(packed, full, 4);
  const Cplx32f expected[] = {{1, 0}, {3, 4}, {2, 0}, {3, -4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(full[k].re, expected[k].re) << k;
    EXPECT_EQ(full[k].im, expected[k].im) << k;
  }
}

TEST(ConjPermDeathTest, OddLengthStopsBeforeWriting) {
  const float packed[6] = {};
  Cplx32f full[5];
  // The call runs in a child process, which must die with this text on stderr. The pattern is a
  // regular expression, so the literal parentheses are escaped, and a change to the assertion's
  // wording has to be repeated here.
  EXPECT_DEATH(DSP::ConjPerm_32fc(packed, full, 5),
               "Assertion failed: \\(len % 2 == 0\\), function ConjPerm_32fc, file dsp_arm");
}

}  // namespace
