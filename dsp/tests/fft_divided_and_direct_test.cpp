// The FFT classes of the zr and yq libraries: the complex forward transform
// divided by N (DividedFwdFFT_32fc), in place or not, against a
// double-precision DFT for every length 2^0 .. 2^16; the direct real transform
// in double (DirectFFT_64f); the worked cases the zr engines and calibration depend on.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/fft.h"
#include "dsp/tests/fft_reference.h"

namespace {

using dsp_test::Complex;
using dsp_test::ReferenceDft;
using dsp_test::Signal;

class ZrFftLengthTest : public ::testing::TestWithParam<int> {
 protected:
  int order() const { return GetParam(); }
  size_t n() const { return size_t{1} << order(); }
};

// The seed depends on the order, so each length has its own repeatable data. The reference is
// undivided and is multiplied by 1/N here, with the tolerance scaled alike.
TEST_P(ZrFftLengthTest, ComplexForwardIsDividedByNInPlaceAndOutOfPlace) {
  const Signal x = dsp_test::RandomSignal(n(), 700u + static_cast<unsigned>(order()));
  const Signal expected = ReferenceDft(x, FFTW_FORWARD);
  const double scale = 1.0 / static_cast<double>(n());
  const double tolerance = dsp_test::SinglePrecisionTolerance(n(), scale);
  DSP::DividedFwdFFT_32fc fft(order());
  std::vector<Cplx32f> in = dsp_test::ToCplx32f(x);
  std::vector<Cplx32f> out(n());
  // The out-of-place call must come first, because the second call overwrites the input it needs.
  fft.FwdFFT(in.data(), out.data());
  fft.FwdFFT(in.data(), in.data());
  for (size_t k = 0; k < n(); ++k) {
    ASSERT_NEAR(out[k].re, expected[k].real() * scale, tolerance) << "bin " << k;
    ASSERT_NEAR(out[k].im, expected[k].imag() * scale, tolerance) << "bin " << k;
    ASSERT_NEAR(in[k].re, expected[k].real() * scale, tolerance) << "in place, bin " << k;
    ASSERT_NEAR(in[k].im, expected[k].imag() * scale, tolerance) << "in place, bin " << k;
  }
}

// The direct real transform is O(N^2) and serves N = 64: lengths up to 2^10.
class ZrDirectRealLengthTest : public ZrFftLengthTest {};

// Random real samples go forward, are compared with the packed half of the reference, and then
// come back through the inverse of the same object.
TEST_P(ZrDirectRealLengthTest, DirectRealTransformIsDividedByNAndInverted) {
  const Signal x = dsp_test::RandomSignal(n(), 800u + static_cast<unsigned>(order()), true);
  const Signal spectrum = ReferenceDft(x, FFTW_FORWARD);
  std::vector<double> in(n());
  for (size_t i = 0; i < n(); ++i) {
    in[i] = x[i].real();
  }
  DSP::DirectFFT_64f fft(order());
  // A single sample still needs one entry, as n() / 2 would be 0.
  std::vector<Cplx64f> packed(n() > 1 ? n() / 2 : 1);
  fft.FwdFFT(in.data(), packed.data());
  const double scale = 1.0 / static_cast<double>(n());
  EXPECT_NEAR(packed[0].re, spectrum[0].real() * scale, 1e-12);
  // Entry 0 carries two real bins, DC in re and N/2 in im. For N = 1 the index n() / 2 is 0, so
  // both parts are expected to equal the sample.
  EXPECT_NEAR(packed[0].im, spectrum[n() / 2].real() * scale, 1e-12);
  for (size_t k = 1; k < n() / 2; ++k) {
    ASSERT_NEAR(packed[k].re, spectrum[k].real() * scale, 1e-12) << "entry " << k;
    ASSERT_NEAR(packed[k].im, spectrum[k].imag() * scale, 1e-12) << "entry " << k;
  }
  // The forward result already holds the factor 1/N, so the inverse must not divide again to
  // return the input.
  std::vector<double> back(n());
  fft.InvFFT(packed.data(), back.data());
  for (size_t i = 0; i < n(); ++i) {
    ASSERT_NEAR(back[i], in[i], 1e-11) << "sample " << i;
  }
}

// Range leaves out its end: orders 0 to 16 here, 0 to 10 for the direct transform.
INSTANTIATE_TEST_SUITE_P(Orders, ZrFftLengthTest, ::testing::Range(0, 17));
INSTANTIATE_TEST_SUITE_P(Orders, ZrDirectRealLengthTest, ::testing::Range(0, 11));

TEST(ZrFftScalingTest, WorkedCases) {
  std::vector<Cplx32f> out(8);
  std::vector<Cplx32f> ones(8, Cplx32f{1.0f, 0.0f});
  DSP::DividedFwdFFT_32fc eight(3);
  // Eight ones sum to 8, and 8 / 8 leaves 1 in bin 0.
  eight.FwdFFT(ones.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].re, 1.0f);
  for (int k = 1; k < 8; ++k) {
    EXPECT_NEAR(std::abs(Complex(out[k].re, out[k].im)), 0.0, 1e-7) << k;
  }
  std::vector<Cplx32f> tone(8);
  for (int i = 0; i < 8; ++i) {
    // One full turn over eight samples puts everything in bin 1, again 8 / 8 = 1; a reversed sign
    // in the exponent would move it to bin 7.
    const Complex v = std::polar(1.0, 2.0 * std::numbers::pi * i / 8.0);
    tone[static_cast<size_t>(i)] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  eight.FwdFFT(tone.data(), tone.data());
  EXPECT_NEAR(tone[1].re, 1.0f, 1e-6f);
  EXPECT_NEAR(tone[1].im, 0.0f, 1e-6f);
  EXPECT_NEAR(tone[0].re, 0.0f, 1e-6f);

  DSP::DividedFwdFFT_32fc two(1);
  // Bin 0 is (1 + i) / 2 and bin 1 is (1 - i) / 2.
  std::vector<Cplx32f> pair = {{1.0f, 0.0f}, {0.0f, 1.0f}};
  two.FwdFFT(pair.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].re, 0.5f);
  EXPECT_FLOAT_EQ(out[0].im, 0.5f);
  EXPECT_FLOAT_EQ(out[1].re, 0.5f);
  EXPECT_FLOAT_EQ(out[1].im, -0.5f);

  DSP::DirectFFT_64f four(2);
  // DC is 10 / 4 = 2.5 and N/2 is (1 - 2 + 3 - 4) / 4 = -0.5. Bin 1 is ((1 - 3) + i(4 - 2)) / 4 =
  // -0.5 + 0.5i.
  double ramp[] = {1, 2, 3, 4};
  Cplx64f packed[2];
  four.FwdFFT(ramp, packed);
  EXPECT_DOUBLE_EQ(packed[0].re, 2.5);
  EXPECT_DOUBLE_EQ(packed[0].im, -0.5);
  EXPECT_DOUBLE_EQ(packed[1].re, -0.5);
  EXPECT_DOUBLE_EQ(packed[1].im, 0.5);
}

// The inverse of this class is expected to write nothing, so the marker values put in the output
// must survive the call.
TEST(ZrFftScalingTest, InverseLeavesItsOutputAlone) {
  DSP::DividedFwdFFT_32fc fft(3);
  std::vector<Cplx32f> in(8, Cplx32f{1.0f, 2.0f});
  std::vector<Cplx32f> out(8, Cplx32f{7.0f, -7.0f});
  fft.InvFFT(in.data(), out.data());
  for (const Cplx32f& v : out) {
    EXPECT_EQ(v.re, 7.0f);
    EXPECT_EQ(v.im, -7.0f);
  }
}

}  // namespace
