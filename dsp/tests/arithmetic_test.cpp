/*
 * Checks the DSP element-wise arithmetic on real, complex and integer arrays against scalar
 * formulas or results worked out by hand. The float members go through a table: each row adapts
 * one member to a common call shape and pairs it with a scalar reference, and a single loop runs
 * the rows over many lengths on data from Ramp. The remaining tests call members directly to pin
 * operand order, wrap-around, in-place use and what null pointers or short lengths leave
 * untouched. A death test covers the scale factor, which must be valid even when there is no data.
 */
#include "dsp/arithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "dsp/tests/assertion_report.h"

namespace {

// Values that exercise signs, fractions and zeros, different for each index.
std::vector<float> Ramp(int n, float scale) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) {
    // 7 and 11 share no factor, so 11 consecutive indices give 11 different numerators from -5 to
    // 5. With scale 1, index 0 gives -5/3, index 1 gives 2/3, and index 7 gives the zero, since 49
    // mod 11 is 5.
    v[i] = scale * static_cast<float>((i * 7) % 11 - 5) / 3.0f;
  }
  return v;
}

TEST(ArithmeticTest, SubtractionAndDivisionTakeTheSecondOperandFirst) {
  const double a[] = {1.0, 2.0, -4.0};
  const double b[] = {3.0, 8.0, 2.0};
  double dst[3];
  DSP::Sub_64f(a, b, dst, 3);
  EXPECT_EQ(dst[0], 2.0);  // b - a
  EXPECT_EQ(dst[1], 6.0);
  EXPECT_EQ(dst[2], 6.0);
  DSP::Div_64f(a, b, dst, 3);
  EXPECT_EQ(dst[0], 3.0);  // b / a
  EXPECT_EQ(dst[1], 4.0);
  EXPECT_EQ(dst[2], -0.5);

  const int32_t ia[] = {1, -1, 5};
  // INT32_MIN - 1 and INT32_MAX - (-1) each step one past the 32-bit range, so each result lands
  // on the opposite end.
  const int32_t ib[] = {INT32_MIN, INT32_MAX, 2};
  int32_t idst[3];
  DSP::Sub_32s_Sfs(ia, ib, idst, 3, 0);
  EXPECT_EQ(idst[0], INT32_MAX);  // wraps modulo 2^32
  EXPECT_EQ(idst[1], INT32_MIN);
  EXPECT_EQ(idst[2], -3);
}

// Every real element-wise member against a scalar reference, for lengths that
// put the vector/scalar split everywhere, out of place and in place.
struct RealCase {
  std::string name;
  // The adapters of in-place members ignore b and work on dst, which the test has already filled
  // with b's values.
  std::function<void(const float* a, const float* b, float* dst, int len)> run;
  std::function<float(float a, float b)> reference;
  bool inPlaceOnB;  // the member's in-place form writes over b
};

TEST(ArithmeticTest, RealMembersMatchScalarReferenceAtEveryLength) {
  const std::vector<RealCase> cases = {
      {"Add_32f", DSP::Add_32f, std::plus<float>(), false},
      {"Mul_32f", DSP::Mul_32f, std::multiplies<float>(), false},
      {"Add_32f_I", [](const float* a, const float*, float* d, int n) { DSP::Add_32f_I(a, d, n); },
       std::plus<float>(), true},
      {"Mul_32f_I", [](const float* a, const float*, float* d, int n) { DSP::Mul_32f_I(a, d, n); },
       std::multiplies<float>(), true},
      {"AddC_32f", [](const float* a, const float*, float* d, int n) { DSP::AddC_32f(a, 0.25f, d, n); },
       [](float a, float) { return a + 0.25f; }, false},
      {"AddC_32f_I", [](const float*, const float*, float* d, int n) { DSP::AddC_32f_I(-1.5f, d, n); },
       [](float, float b) { return b - 1.5f; }, true},
      {"MulC_32f", [](const float* a, const float*, float* d, int n) { DSP::MulC_32f(a, 3.0f, d, n); },
       [](float a, float) { return a * 3.0f; }, false},
      {"MulC_32f_I", [](const float*, const float*, float* d, int n) { DSP::MulC_32f_I(0.5f, d, n); },
       [](float, float b) { return b * 0.5f; }, true},
      {"Sqr_32f", [](const float* a, const float*, float* d, int n) { DSP::Sqr_32f(a, d, n); },
       [](float a, float) { return a * a; }, false},
  };
  for (const RealCase& c : cases) {
    // Lengths 1 to 37 give every remainder for steps of 4, 8 or 16 floats, with and without whole
    // steps before the tail.
    for (int len = 1; len <= 37; ++len) {
      SCOPED_TRACE(c.name + " len " + std::to_string(len));
      const std::vector<float> a = Ramp(len, 1.0f);
      // b is read from its fourth element, 12 bytes into the buffer, so its alignment differs from
      // a's whenever both buffers start on a 16-byte boundary.
      const std::vector<float> b = Ramp(len + 3, -0.75f);
      // The copy puts the second operand at dst + 3 for the in-place members; the others write
      // from dst + 0 over values they do not need.
      std::vector<float> dst = b;
      c.run(a.data(), b.data() + 3, c.inPlaceOnB ? dst.data() + 3 : dst.data(), len);
      for (int i = 0; i < len; ++i) {
        const float expected = c.reference(a[i], b[i + 3]);
        EXPECT_FLOAT_EQ(dst[(c.inPlaceOnB ? 3 : 0) + i], expected) << "index " << i;
      }
    }
  }
}

TEST(ArithmeticTest, DoubleMembers) {
  const double a[] = {1.5, -2.0, 0.25};
  double b[] = {2.0, 4.0, -8.0};
  double dst[3];
  DSP::Add_64f(a, b, dst, 3);
  EXPECT_EQ(dst[2], -7.75);
  DSP::Mul_64f(a, b, dst, 3);
  EXPECT_EQ(dst[1], -8.0);
  DSP::AddC_64f(a, 1.0, dst, 3);
  EXPECT_EQ(dst[0], 2.5);
  DSP::MulC_64f(a, -2.0, dst, 3);
  EXPECT_EQ(dst[2], -0.5);
  DSP::Sqr_64f(a, dst, 3);
  EXPECT_EQ(dst[1], 4.0);
  // Sub_64f computes b - a, so b becomes {0.5, 6.0, -8.25}. The weighted step below starts from
  // these values, not from the initial ones.
  DSP::Sub_64f(a, b, b, 3);  // in place over the minuend
  EXPECT_EQ(b[2], -8.25);
  DSP::AddWeighted_64f_I(a, 0.25, b, 3);
  // Weight 0.25 keeps 0.75 of the old accumulator: 4.5 - 0.5 = 4.0. These values are exact in
  // binary, so plain equality holds.
  EXPECT_EQ(b[1], 6.0 * 0.75 - 2.0 * 0.25);
}

TEST(ArithmeticTest, ComplexMultiplyConjugatesNeitherOperandAndWorksInPlace) {
  for (int len = 1; len <= 21; ++len) {
    std::vector<Cplx32f> a(len), b(len), dst(len);
    for (int i = 0; i < len; ++i) {
      a[i] = {0.5f * i - 3.0f, 1.0f - 0.25f * i};
      b[i] = {2.0f - 0.125f * i, 0.75f * i};
    }
    std::vector<Cplx32f> expected(len);
    for (int i = 0; i < len; ++i) {
      expected[i] = {a[i].re * b[i].re - a[i].im * b[i].im, a[i].re * b[i].im + a[i].im * b[i].re};
    }
    DSP::Mul_32fc(a.data(), b.data(), dst.data(), len);
    // Writing over an operand works only if both of its parts are read before either part of the
    // result is stored; otherwise the imaginary part would be formed from an already replaced real
    // part.
    std::vector<Cplx32f> inPlaceA = a;
    DSP::Mul_32fc(inPlaceA.data(), b.data(), inPlaceA.data(), len);
    std::vector<Cplx32f> inPlaceB = b;
    DSP::Mul_32fc(a.data(), inPlaceB.data(), inPlaceB.data(), len);
    for (int i = 0; i < len; ++i) {
      for (const auto* result : {&dst[i], &inPlaceA[i], &inPlaceB[i]}) {
        EXPECT_FLOAT_EQ(result->re, expected[i].re) << len << " " << i;
        EXPECT_FLOAT_EQ(result->im, expected[i].im) << len << " " << i;
      }
    }
  }
  const Cplx64f x[] = {{1.0, 2.0}};
  const Cplx64f y[] = {{3.0, -1.0}};
  Cplx64f z[1];
  // (1 + 2i)(3 - i) = 5 + 5i. Conjugating x would give 1 - 7i and conjugating y 1 + 7i, so either
  // slip shows in both parts.
  DSP::Mul_64fc(x, y, z, 1);
  EXPECT_EQ(z[0].re, 5.0);
  EXPECT_EQ(z[0].im, 5.0);

  const Cplx32f s[] = {{1.0f, -2.0f}, {0.5f, 4.0f}};
  Cplx32f t[2];
  DSP::MulC32f_32fc(s, -2.0f, t, 2);
  EXPECT_EQ(t[1].re, -1.0f);
  EXPECT_EQ(t[1].im, -8.0f);
  const Cplx32f u[] = {{1.0f, -2.0f}};
  Cplx32f sum[1];
  DSP::Add_32fc(s, u, sum, 1);
  EXPECT_EQ(sum[0].re, 2.0f);
  EXPECT_EQ(sum[0].im, -4.0f);
}

TEST(ArithmeticTest, IntegerMembersWrap) {
  const uint32_t a[] = {0xFFFFFFFFu, 7u};
  const uint32_t b[] = {2u, 8u};
  uint32_t sum[2];
  DSP::Add_32u(a, b, sum, 2);
  EXPECT_EQ(sum[0], 1u);
  EXPECT_EQ(sum[1], 15u);

  int16_t v[] = {300, -3, 100};
  // 300 x 300 = 90000 does not fit in 16 bits and leaves 24464, while 100 x 300 = 30000 still
  // fits.
  DSP::MulC_16s_I(300, v, 3);
  EXPECT_EQ(v[0], static_cast<int16_t>(90000 - 65536));  // low 16 bits, no saturation
  EXPECT_EQ(v[1], -900);
  EXPECT_EQ(v[2], 30000);
}

TEST(ArithmeticTest, NullPointersAndShortLengthsWriteNothing) {
  const float src[] = {1.0f, 2.0f};
  float dst[] = {-7.0f, -7.0f};
  DSP::Add_32f(src, nullptr, dst, 2);
  DSP::Add_32f(src, src, dst, 0);
  DSP::Mul_32f(src, src, dst, -1);
  DSP::MulC_32f(nullptr, 2.0f, dst, 2);
  DSP::AddC_32f_I(1.0f, dst, 0);
  EXPECT_EQ(dst[0], -7.0f);
  EXPECT_EQ(dst[1], -7.0f);
  // The length of 4 is valid here, so only the null check can stop these calls from touching
  // memory.
  DSP::Mul_32fc(nullptr, nullptr, nullptr, 4);
  DSP::Sub_32s_Sfs(nullptr, nullptr, nullptr, 4, 0);
}

TEST(ArithmeticDeathTest, SubtractionScaleFactorMustBeZeroEvenWithoutData) {
  EXPECT_DEATH(DSP::Sub_32s_Sfs(nullptr, nullptr, nullptr, 0, 1),
               dsp_test::AssertionReport("scaleFactor == 0", "Sub_32s_Sfs", "dsp_arm"));
}

}  // namespace
