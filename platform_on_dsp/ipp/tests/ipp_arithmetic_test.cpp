// The element-wise calls against scalar references, in place and not.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "platform_on_dsp/ipp/ipp.h"

namespace {

constexpr int kLen = 37;  // not a multiple of any vector width

// Signs, fractions and values near zero, different for each index.
double ValueA(int i) { return (i * 7 % 11 - 5) / 3.0; }
// The quotient is a multiple of 0.25, so adding 0.125 keeps the value off zero; it runs from
// -1.375 to 1.625. Ln thus meets positive and negative inputs but no zero, whose logarithm would
// be infinite.
double ValueB(int i) { return (i * 5 % 13 - 6) / 4.0 + 0.125; }

// Gives calls of different shapes one signature, so that a single loop can check them. Functions
// that already fit are stored directly; the others are wrapped in a lambda that drops the argument
// it does not need.
struct DoubleCase {
  const char* name;
  // On entry dst holds a copy of b, which the in-place forms use as their second operand.
  std::function<IppStatus(const double* a, const double* b, double* dst, int len)> call;
  // Receives the untouched elements of a and b, even when the call under test has overwritten its
  // operand in dst.
  std::function<double(double a, double b)> reference;
};

// Runs each table row over the same two inputs and compares every output element with the row's
// scalar formula.
TEST(IppArithmeticTest, DoubleCallsMatchScalarReferences) {
  const std::vector<DoubleCase> cases = {
      {"Add", ippsAdd_64f, [](double a, double b) { return a + b; }},
      {"Add_I",
       [](const double* a, const double*, double* d, int n) { return ippsAdd_64f_I(a, d, n); },
       [](double a, double b) { return a + b; }},
      {"Sub is b - a", ippsSub_64f, [](double a, double b) { return b - a; }},
      {"AddC",
       [](const double* a, const double*, double* d, int n) { return ippsAddC_64f(a, 1.5, d, n); },
       [](double a, double) { return a + 1.5; }},
      {"AddC_I",
       [](const double*, const double*, double* d, int n) { return ippsAddC_64f_I(-2.0, d, n); },
       [](double, double b) { return b - 2.0; }},
      {"MulC",
       [](const double* a, const double*, double* d, int n) {
         return ippsMulC_64f(a, 4.342944819032518, d, n);
       },
       [](double a, double) { return a * 4.342944819032518; }},
      {"MulC_I",
       [](const double*, const double*, double* d, int n) { return ippsMulC_64f_I(0.5, d, n); },
       [](double, double b) { return b * 0.5; }},
      {"MinEvery", ippsMinEvery_64f, [](double a, double b) { return std::min(a, b); }},
      {"MaxEvery", ippsMaxEvery_64f, [](double a, double b) { return std::max(a, b); }},
      {"MinEvery_I",
       [](const double* a, const double*, double* d, int n) { return ippsMinEvery_64f_I(a, d, n); },
       [](double a, double b) { return std::min(a, b); }},
      {"MaxEvery_I",
       [](const double* a, const double*, double* d, int n) { return ippsMaxEvery_64f_I(a, d, n); },
       [](double a, double b) { return std::max(a, b); }},
      {"Ln", [](const double*, const double* b, double* d, int n) { return ippsLn_64f(b, d, n); },
       [](double, double b) { return std::log(b); }},
      {"Exp", [](const double* a, const double*, double* d, int n) { return ippsExp_64f(a, d, n); },
       [](double a, double) { return std::exp(a); }},
      {"Copy",
       [](const double* a, const double*, double* d, int n) { return ippsCopy_64f(a, d, n); },
       [](double a, double) { return a; }},
      {"Zero", [](const double*, const double*, double* d, int n) { return ippsZero_64f(d, n); },
       [](double, double) { return 0.0; }},
  };
  std::vector<double> a(kLen), b(kLen);
  for (int i = 0; i < kLen; ++i) {
    a[i] = ValueA(i);
    b[i] = ValueB(i);
  }
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> dst = b;  // the in-place forms work on b's values
    ASSERT_EQ(c.call(a.data(), b.data(), dst.data(), kLen), ippStsNoErr);
    for (int i = 0; i < kLen; ++i) {
      const double expected = c.reference(a[i], b[i]);
      // Ln of a negative b is NaN, as at index 0 where b is -1.375. NaN compares false with
      // everything, so EXPECT_NEAR would fail even on the right answer.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(dst[i])) << i;
      } else {
        // The tolerance is absolute up to magnitude 1 and relative above it: for exp(5/3), about
        // 5.29, it is about 5.3e-13.
        EXPECT_NEAR(dst[i], expected, 1e-13 * std::max(1.0, std::abs(expected))) << i;
      }
    }
  }
}

TEST(IppArithmeticTest, SingleAndMixedPrecisionCallsMatchScalarReferences) {
  std::vector<float> f(kLen);
  std::vector<Ipp16s> s(kLen);
  for (int i = 0; i < kLen; ++i) {
    f[i] = static_cast<float>(ValueA(i));
    // Spans nearly the whole 16-bit range without overflow: index 0 gives -32768 and index 36
    // gives 63972 - 32768 = 31204.
    s[i] = static_cast<Ipp16s>(i * 1777 - 32768);
  }
  std::vector<float> out(kLen);
  std::vector<double> wide(kLen);

  // The three calls form a chain through out, the last two in place, and only the final values are
  // checked. A wrong result in any step shows up there.
  ASSERT_EQ(ippsAddC_32f(f.data(), 46.9897f, out.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsMulC_32f_I(0.115129254758358f, out.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsExp_32f_I(out.data(), kLen), ippStsNoErr);
  for (int i = 0; i < kLen; ++i) {
    // The results lie roughly between 185 and 271, so the tolerance scales with the output; at 200
    // it is 4e-4.
    EXPECT_NEAR(out[i], std::exp((f[i] + 46.9897f) * 0.115129254758358f), 2e-6f * out[i]) << i;
  }

  // Scale factor 15 divides by 2 to the 15th, so -32768 becomes exactly -1.0. A 16-bit integer
  // over a power of two has an exact double, hence the comparison without tolerance.
  ASSERT_EQ(ippsConvert_16s64f_Sfs(s.data(), wide.data(), kLen, 15), ippStsNoErr);
  for (int i = 0; i < kLen; ++i) {
    EXPECT_EQ(wide[i], s[i] / 32768.0) << i;
  }
  // Widening a float to double loses nothing, so narrowing it again must restore the input bit for
  // bit.
  ASSERT_EQ(ippsConvert_32f64f(f.data(), wide.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsConvert_64f32f(wide.data(), out.data(), kLen), ippStsNoErr);
  EXPECT_EQ(out, f);

  // Overlapping move, as the real-time engine shifts a spectrum down.
  std::vector<float> moved = f;
  // Reading starts at index 3, so only kLen - 3 = 34 elements may be moved. Each must be read
  // before the move overwrites it.
  ASSERT_EQ(ippsMove_32f(moved.data() + 3, moved.data(), kLen - 3), ippStsNoErr);
  for (int i = 0; i < kLen - 3; ++i) {
    EXPECT_EQ(moved[i], f[i + 3]) << i;
  }
}

TEST(IppArithmeticTest, ComplexCallsMatchScalarReferences) {
  std::vector<Ipp64fc> a(kLen), b(kLen), dst(kLen);
  std::vector<Ipp32fc> f(kLen);
  for (int i = 0; i < kLen; ++i) {
    a[i] = {ValueA(i), ValueB(i)};
    // b is a multiplied by -i, so the product of a = A + iB with it is 2AB + i(B² - A²). Both
    // parts depend on both inputs, which exposes a swapped or missing term.
    b[i] = {ValueB(i), -ValueA(i)};
    f[i] = {static_cast<float>(ValueA(i)), static_cast<float>(ValueB(i))};
  }
  auto c = [](const Ipp64fc& v) { return std::complex<double>(v.re, v.im); };

  ASSERT_EQ(ippsMul_64fc(a.data(), b.data(), dst.data(), kLen), ippStsNoErr);
  for (int i = 0; i < kLen; ++i) {
    EXPECT_NEAR(std::abs(c(dst[i]) - c(a[i]) * c(b[i])), 0.0, 1e-14) << i;
  }
  // The in-place form multiplies its source into the destination, so dst must first hold the
  // second factor.
  dst = b;
  ASSERT_EQ(ippsMul_64fc_I(a.data(), dst.data(), kLen), ippStsNoErr);
  for (int i = 0; i < kLen; ++i) {
    EXPECT_NEAR(std::abs(c(dst[i]) - c(a[i]) * c(b[i])), 0.0, 1e-14) << i;
  }
  dst = a;
  ASSERT_EQ(ippsConj_64fc(dst.data(), dst.data(), kLen), ippStsNoErr);  // in place
  std::vector<double> power(kLen), magnitude(kLen);
  ASSERT_EQ(ippsPowerSpectr_64fc(a.data(), power.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsMagnitude_64fc(a.data(), magnitude.data(), kLen), ippStsNoErr);
  std::vector<float> powerF(kLen), magnitudeF(kLen), phaseF(kLen);
  ASSERT_EQ(ippsPowerSpectr_32fc(f.data(), powerF.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsMagnitude_32fc(f.data(), magnitudeF.data(), kLen), ippStsNoErr);
  ASSERT_EQ(ippsPhase_32fc(f.data(), phaseF.data(), kLen), ippStsNoErr);
  for (int i = 0; i < kLen; ++i) {
    // Conjugation only flips a sign and rounds nothing, so equality is exact here.
    EXPECT_EQ(dst[i].re, a[i].re);
    EXPECT_EQ(dst[i].im, -a[i].im);
    EXPECT_NEAR(power[i], std::norm(c(a[i])), 1e-14) << i;
    EXPECT_NEAR(magnitude[i], std::abs(c(a[i])), 1e-14) << i;
    // The single-precision results are held against double references, so the tolerance has to
    // cover rounding of the inputs as well as of the call.
    EXPECT_NEAR(powerF[i], std::norm(c(a[i])), 1e-5) << i;
    EXPECT_NEAR(magnitudeF[i], std::abs(c(a[i])), 1e-5) << i;
    EXPECT_NEAR(phaseF[i], std::arg(c(a[i])), 1e-5) << i;
  }
}

// Each call has one bad argument, so the status it must return is unambiguous. The value 7.0 in
// dst marks memory that a refused call must leave alone.
TEST(IppArithmeticTest, NullPointersAndEmptyLengthsAreRefusedBeforeAnyWrite) {
  std::vector<double> a(4, 1.0), dst(4, 7.0);
  EXPECT_EQ(ippsAdd_64f(a.data(), nullptr, dst.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ippsAdd_64f(a.data(), a.data(), dst.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ippsCopy_64f(nullptr, dst.data(), 4), ippStsNullPtrErr);
  // A negative length gets the same status as zero; it must not reach a loop or a size conversion.
  EXPECT_EQ(ippsMulC_64f_I(2.0, dst.data(), -1), ippStsSizeErr);
  EXPECT_EQ(ippsLn_64f(a.data(), nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(dst, std::vector<double>(4, 7.0));
}

TEST(IppMemoryTest, BlocksAreAlignedForVectorLoadsAndEmptyRequestsGiveNull) {
  Ipp64fc* block = ippsMalloc_64fc(1000);
  ASSERT_NE(block, nullptr);
  // 64 bytes is the width of the widest x86 vector registers, so an aligned load at the block's
  // start is allowed.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  // Writes the last of the 1000 elements, since the request counts elements and not bytes.
  block[999] = {1.0, 2.0};
  ippsFree(block);
  EXPECT_EQ(ippsMalloc_64f(0), nullptr);
  EXPECT_EQ(ippsMalloc_8u(-5), nullptr);
  // Freeing null must be harmless, because an empty request hands null to its caller.
  ippsFree(nullptr);
}

}  // namespace
