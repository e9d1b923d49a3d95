// The vector primitives: results, argument order, in-place use and the
// lengths that must change nothing; the NaN rules of the extremes; the C99
// product; the low-pass designer.

#include "kq/arm/engines/shared/vt_ipps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

namespace kqarm_test {
namespace {

using kqarm::Complex32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Differs from every expected result in the table below, so an element that a primitive fails to
// write shows up as a mismatch.
constexpr float kUntouched = -123.0f;

// Every real primitive as (src1, src2, dst, len); src2 unused by the unary
// ones. In place means dst = src1.
struct RealCase {
  const char* name;
  // The two-source primitives fit this signature directly; the others are wrapped in lambdas that
  // drop the argument they don't need.
  std::function<void(const float*, const float*, float*, int)> run;
  std::vector<float> expected;  // for a = {1, 4, 9, -2}, b = {3, 2, 9, 5}
};

TEST(VtIppsTest, RealPrimitivesComputeWorkInPlaceAndIgnoreShortLengths) {
  // The -2 exercises signs and the shared 9 gives a tie. Ln reads b instead, because a logarithm
  // needs the all-positive input.
  const std::vector<float> a = {1, 4, 9, -2};
  const std::vector<float> b = {3, 2, 9, 5};
  const RealCase cases[] = {
      {"Add", kqarm::VTippsAdd_32f, {4, 6, 18, 3}},
      {"Sub", kqarm::VTippsSub_32f, {2, -2, 0, 7}},  // the second minus the first
      {"MinEvery", kqarm::VTippsMinEvery_32f, {1, 2, 9, -2}},
      {"MaxEvery", kqarm::VTippsMaxEvery_32f, {3, 4, 9, 5}},
      {"MulC", [](const float* s, const float*, float* d, int n) { kqarm::VTippsMulC_32f(s, 2.5f, d, n); },
       {2.5f, 10, 22.5f, -5}},
      {"AddC", [](const float* s, const float*, float* d, int n) { kqarm::VTippsAddC_32f(s, 0.5f, d, n); },
       {1.5f, 4.5f, 9.5f, -1.5f}},
      {"Sqr", [](const float* s, const float*, float* d, int n) { kqarm::VTippsSqr_32f(s, d, n); }, {1, 16, 81, 4}},
      {"Copy", [](const float* s, const float*, float* d, int n) { kqarm::VTippsCopy_32f(s, d, n); }, a},
      {"Set", [](const float*, const float*, float* d, int n) { kqarm::VTippsSet_32f(7, d, n); }, {7, 7, 7, 7}},
      {"Zero", [](const float*, const float*, float* d, int n) { kqarm::VTippsZero_32f(d, n); }, {0, 0, 0, 0}},
      {"Exp", [](const float* s, const float*, float* d, int n) { kqarm::VTippsExp_32f(s, d, n); },
       {std::exp(1.0f), std::exp(4.0f), std::exp(9.0f), std::exp(-2.0f)}},
      {"Ln", [](const float*, const float* s, float* d, int n) { kqarm::VTippsLn_32f(s, d, n); },
       {std::log(3.0f), std::log(2.0f), std::log(9.0f), std::log(5.0f)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> out(4, kUntouched);
    c.run(a.data(), b.data(), out.data(), 4);
    // The tolerance is relative: exp(9), about 8103, may be off by 0.08, while an expected 0
    // (Zero, or 9 - 9 in Sub) must come out exactly.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5f * std::abs(c.expected[i])) << i;

    std::vector<float> inPlace = a;
    c.run(inPlace.data(), b.data(), inPlace.data(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(inPlace[i], c.expected[i], 1e-5f * std::abs(c.expected[i])) << i;

    // A negative length must act like zero; the whole vector is compared, so a single stray write
    // fails.
    for (const int len : {0, -1}) {
      std::vector<float> untouched(4, kUntouched);
      c.run(a.data(), b.data(), untouched.data(), len);
      EXPECT_EQ(untouched, std::vector<float>(4, kUntouched)) << "len " << len;
    }
  }
}

TEST(VtIppsTest, ExtremesKeepTheFirstSourceWhereEitherIsNaN) {
  // Index 0 has the NaN in the first source, index 1 in the second, and index 2 is an ordinary
  // pair that tells the minimum (1) from the maximum (2).
  const float first[] = {kNaN, 1.0f, 2.0f};
  const float second[] = {1.0f, kNaN, 1.0f};
  float min[3];
  float max[3];
  kqarm::VTippsMinEvery_32f(first, second, min, 3);
  kqarm::VTippsMaxEvery_32f(first, second, max, 3);
  // NaN compares unequal to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(min[0]));
  EXPECT_EQ(min[1], 1.0f);
  EXPECT_EQ(min[2], 1.0f);
  EXPECT_TRUE(std::isnan(max[0]));
  EXPECT_EQ(max[1], 1.0f);
  EXPECT_EQ(max[2], 2.0f);
}

TEST(VtIppsTest, ComplexPrimitives) {
  // More than one chunk of the product, with an infinity in the second.
  std::vector<Complex32> a(300), b(300);
  for (int i = 0; i < 300; ++i) {
    // These values keep each product exactly representable in a float: i = 4 gives (2, -3) * (2,
    // 1) = (7, -4).
    a[i] = {0.5f * i, 1.0f - i};
    b[i] = {2.0f, 0.25f * i};
  }
  a[200] = {kInf, kInf};
  b[200] = {1.0f, 0.0f};

  std::vector<Complex32> product(300);
  kqarm::VTippsMul_32fc(a.data(), b.data(), product.data(), 300);
  for (int i = 0; i < 300; ++i) {
    // The infinite element is checked separately below, since a difference of infinities is NaN
    // and would fail EXPECT_NEAR.
    if (i == 200) continue;
    // Towards i = 299 the real part passes 16384, where neighbouring floats lie about 0.002 apart,
    // so there the tolerance demands the identical float.
    EXPECT_NEAR(product[i].real(), (a[i] * b[i]).real(), 1e-3f) << i;
    EXPECT_NEAR(product[i].imag(), (a[i] * b[i]).imag(), 1e-3f) << i;
  }
  // The textbook product gives NaN in both parts; C99 keeps the infinity.
  EXPECT_EQ(product[200], Complex32(kInf, kInf));

  std::vector<Complex32> inPlace = a;
  // The output overwrites the first source, so the infinity survives only if the original operands
  // are used before NaN replaces them. Element 7 covers the ordinary path.
  kqarm::VTippsMul_32fc(inPlace.data(), b.data(), inPlace.data(), 300);
  EXPECT_EQ(inPlace[200], Complex32(kInf, kInf));
  EXPECT_EQ(inPlace[7], product[7]);

  const Complex32 z[] = {{3, 4}, {-1, 2}};
  Complex32 conj[2];
  float power[2], magnitude[2];
  kqarm::VTippsConj_32fc(z, conj, 2);
  kqarm::VTippsPowerSpectr_32fc(z, power, 2);
  kqarm::VTippsMagnitude_32fc(z, magnitude, 2);
  EXPECT_EQ(conj[1], Complex32(-1, -2));
  EXPECT_EQ(power[0], 25.0f);
  EXPECT_EQ(power[1], 5.0f);
  EXPECT_FLOAT_EQ(magnitude[0], 5.0f);

  Complex32 untouched[2] = {{kUntouched, 0}, {kUntouched, 0}};
  kqarm::VTippsMul_32fc(z, z, untouched, 0);
  kqarm::VTippsConj_32fc(z, untouched, -1);
  kqarm::VTippsCopy_32fc(z, untouched, 0);
  EXPECT_EQ(untouched[0], Complex32(kUntouched, 0));
}

TEST(VtIppsTest, LowpassIsABlackmanWindowedSincOfUnitSum) {
  float taps[4];
  kqarm::VTippsFIRGenLowpass_32f(0.25f, taps, 4);  // t = -1.5, -0.5, 0.5, 1.5
  // The window is 0.42 + 0.5 cos(2 pi t / 4) + 0.08 cos(4 pi t / 4), spanning the length 4 and not
  // 3, which would make the outer taps zero. At t = 0.5 it is 0.7736, times sinc(0.25) = 0.9003
  // gives 0.6965; at t = 1.5, 0.0664 * 0.3001 = 0.0199. Dividing by the sum of all four, 1.4329,
  // gives these values.
  const float expected[] = {0.0139f, 0.4861f, 0.4861f, 0.0139f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(taps[i], expected[i], 1e-4f) << i;

  // A long design: symmetric, of unit sum (the DC gain), and with almost no
  // gain well past the cut-off.
  std::vector<float> longTaps(2048);
  const float cutoff = 0.0012857f;
  kqarm::VTippsFIRGenLowpass_32f(cutoff, longTaps.data(), 2048);
  // The 0.0 start makes the sum run in double, so adding 2048 floats brings in no single-precision
  // rounding of its own.
  EXPECT_NEAR(std::accumulate(longTaps.begin(), longTaps.end(), 0.0), 1.0, 1e-5);
  EXPECT_FLOAT_EQ(longTaps[100], longTaps[2047 - 100]);
  std::complex<double> stop = 0.0;
  for (int i = 0; i < 2048; ++i) {
    // Sums the filter's frequency response at four times the cut-off, in cycles per sample. With
    // unit DC gain, the 1e-4 limit below means at least 80 dB of attenuation.
    stop += static_cast<double>(longTaps[i]) * std::polar(1.0, -2.0 * std::numbers::pi * 4 * cutoff * i);
  }
  EXPECT_LT(std::abs(stop), 1e-4);

  // At zero the quotient sin(pi x) / (pi x) is 0/0, so the limit 1 has to be returned. The designs
  // above have even lengths, whose t values are half-integers, and never reach this point.
  EXPECT_FLOAT_EQ(kqarm::sincN(0.0f), 1.0f);
  EXPECT_NEAR(kqarm::sincN(0.5f), 2.0f / 3.1415927f, 1e-6f);
}

}  // namespace
}  // namespace kqarm_test
