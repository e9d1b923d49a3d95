#include "dsp/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"

namespace {

TEST(StatisticsTest, SumsAccumulateInDoubleAndStoreZeroForEmptyInput) {
  // 1 + 2^-30 repeated: a single running float sum would lose every small term.
  std::vector<float> values(1024, 1.0f / (1 << 30));
  values[0] = 1.0f;
  float sum = -1.0f;
  DSP::Sum_32f(values.data(), 1024, &sum);
  EXPECT_EQ(sum, static_cast<float>(1.0 + 1023.0 / (1 << 30)));
  DSP::Sum_32f(values.data(), 0, &sum);
  EXPECT_EQ(sum, 0.0f);
  sum = -1.0f;
  DSP::Sum_32f(nullptr, 4, &sum);
  EXPECT_EQ(sum, -1.0f);
  DSP::Sum_32f(values.data(), 4, nullptr);

  const double d[] = {0.5, 0.25, -2.0};
  double dsum = 7.0;
  DSP::Sum_64f(d, 3, &dsum);
  EXPECT_EQ(dsum, -1.25);
  DSP::Sum_64f(d, -1, &dsum);
  EXPECT_EQ(dsum, 0.0);

  const Cplx32f c[] = {{1.0f, -1.0f}, {2.5f, 0.5f}};
  Cplx32f csum{9.0f, 9.0f};
  DSP::Sum_32fc(c, 2, &csum);
  EXPECT_EQ(csum.re, 3.5f);
  EXPECT_EQ(csum.im, -0.5f);
  DSP::Sum_32fc(c, 0, &csum);
  EXPECT_EQ(csum.re, 0.0f);
  EXPECT_EQ(csum.im, 0.0f);
}

// Long sums stay within the stated bound: 7 x 2^-24 of the summed magnitudes
// plus the final rounding. The length ends in a partial run, loose rows and a
// tail, so a lost or doubled element (about 1) shows far beyond the bound
// (about 0.03); so would a single running float sum, which drifts by far more
// over a long block of mixed signs.
TEST(StatisticsTest, LongFloatSumsStayWithinTheirErrorBound) {
  std::vector<float> values;
  for (int i = 0; i < 70000 + 2 * 32 + 7; ++i) {
    values.push_back((i % 3 == 0 ? -1.0f : 1.0f) * (1.0f + static_cast<float>((i * 7919) % 1000) * 1e-3f));
  }
  double exact = 0.0;
  double magnitudes = 0.0;
  for (const float v : values) {
    exact += v;
    magnitudes += std::fabs(v);
  }
  float sum = 0.0f;
  DSP::Sum_32f(values.data(), static_cast<int>(values.size()), &sum);
  EXPECT_NEAR(sum, exact, 7.0 * std::ldexp(magnitudes, -24) + std::ldexp(std::fabs(exact), -24));
}

TEST(StatisticsTest, ExtremesReportTheFirstOccurrence) {
  const float rising[] = {1.0f, 3.0f, 3.0f};
  float max = 0.0f;
  DSP::Max_32f(rising, 3, &max);
  EXPECT_EQ(max, 3.0f);

  const float values[] = {2.0f, 1.0f, 1.0f, 5.0f, -4.0f, -4.0f};
  float min = 0.0f;
  int index = -1;
  DSP::MinIndx_32f(values, 3, &min, &index);
  EXPECT_EQ(min, 1.0f);
  EXPECT_EQ(index, 1);
  DSP::MinIndx_32f(values, 6, &min, &index);
  EXPECT_EQ(min, -4.0f);
  EXPECT_EQ(index, 4);

  min = 9.0f;
  index = 9;
  max = 9.0f;
  DSP::MinIndx_32f(values, 0, &min, &index);
  DSP::MinIndx_32f(values, 3, &min, nullptr);
  DSP::Max_32f(values, 0, &max);
  EXPECT_EQ(min, 9.0f);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(max, 9.0f);
}

// The element-wise passes with 512-bit builds against the plain expression,
// bit for bit, over lengths that put every element in a whole vector and in a
// last partial one, with the special values: which operand a NaN or a signed
// zero comes from is part of the result.
TEST(StatisticsTest, ElementwisePassesMatchTheScalarFormBitForBit) {
  const float specials[] = {0.0f, -0.0f, 1e-45f, -2e-40f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::nanf(""), -3.5f, 2.25f};
  struct Pass {
    const char* name;
    void (*run)(const float* a, const float* b, float* dst, int len);
    float (*reference)(float a, float b);
  };
  const Pass passes[] = {
      {"MinEvery_32f", DSP::MinEvery_32f, [](float a, float b) { return b < a ? b : a; }},
      {"MaxEvery_32f", DSP::MaxEvery_32f, [](float a, float b) { return b > a ? b : a; }},
      {"Add_32f_I", [](const float* a, const float*, float* d, int n) { DSP::Add_32f_I(a, d, n); },
       [](float a, float b) { return a + b; }},
  };
  for (const Pass& pass : passes) {
    for (int len = 1; len <= 83; len += 1) {
      SCOPED_TRACE(testing::Message() << pass.name << " len " << len);
      std::vector<float> a(len), b(len);
      for (int i = 0; i < len; ++i) {
        a[i] = specials[i % 9];
        b[i] = specials[(i / 9 + i) % 9];
      }
      std::vector<float> dst = b;  // Add_32f_I adds into its second operand
      pass.run(a.data(), b.data(), dst.data(), len);
      for (int i = 0; i < len; ++i) {
        const float expected = pass.reference(a[i], b[i]);
        ASSERT_EQ(std::bit_cast<uint32_t>(dst[i]), std::bit_cast<uint32_t>(expected))
            << "at " << i << ": " << a[i] << ", " << b[i];
      }
    }
  }
}

TEST(StatisticsTest, ElementwiseExtremesIncludingInPlace) {
  std::vector<float> a = {1.0f, -2.0f, 3.0f, 0.0f, 7.0f};
  const std::vector<float> b = {0.0f, -1.0f, 4.0f, 0.0f, -7.0f};
  std::vector<float> lo(5), hi(5);
  DSP::MinEvery_32f(a.data(), b.data(), lo.data(), 5);
  DSP::MaxEvery_32f(a.data(), b.data(), hi.data(), 5);
  EXPECT_EQ(lo, (std::vector<float>{0.0f, -2.0f, 3.0f, 0.0f, -7.0f}));
  EXPECT_EQ(hi, (std::vector<float>{1.0f, -1.0f, 4.0f, 0.0f, 7.0f}));
  DSP::MaxEvery_32f(b.data(), a.data(), a.data(), 5);  // running maximum, as a trace hold
  EXPECT_EQ(a, hi);

  const double da[] = {1.0, -5.0};
  const double db[] = {2.0, -6.0};
  double dlo[2], dhi[2];
  DSP::MinEvery_64f(da, db, dlo, 2);
  DSP::MaxEvery_64f(da, db, dhi, 2);
  EXPECT_EQ(dlo[0], 1.0);
  EXPECT_EQ(dlo[1], -6.0);
  EXPECT_EQ(dhi[0], 2.0);
  EXPECT_EQ(dhi[1], -5.0);
}

// The fused smoother step gives what its three separate passes give, over
// lengths that cover the vector body and every tail.
TEST(StatisticsTest, SmoothedExtremesMatchTheirSeparatePasses) {
  for (int len = 1; len <= 20; ++len) {
    std::vector<double> src(len), acc(len), min(len), max(len);
    for (int i = 0; i < len; ++i) {
      src[i] = std::sin(1.7 * i) * 10.0;
      acc[i] = std::cos(0.9 * i) * 10.0;
      min[i] = -1.0 - i % 3;
      max[i] = 1.0 + i % 4;
    }
    std::vector<double> accRef = acc, minRef = min, maxRef = max;
    DSP::AddWeighted_64f_I(src.data(), 0.3, accRef.data(), len);
    DSP::MinEvery_64f(accRef.data(), minRef.data(), minRef.data(), len);
    DSP::MaxEvery_64f(accRef.data(), maxRef.data(), maxRef.data(), len);
    DSP::AddWeightedMinMax_64f(src.data(), 0.3, acc.data(), min.data(), max.data(), len);
    EXPECT_EQ(acc, accRef) << len;
    EXPECT_EQ(min, minRef) << len;
    EXPECT_EQ(max, maxRef) << len;
  }
}

// The power step gives the bits of the power pass followed by the smoother
// step, which it replaces in a spectrum's frame, for lengths across the
// vector steps and their tails; the extremes come from both sides of the
// smoothed values, and nothing is written past the length.
TEST(StatisticsTest, PowerSmoothedExtremesMatchThePowerPassThenTheStep) {
  for (const int len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1000, 2053}) {
    std::vector<Cplx32f> src(len);
    std::vector<double> acc(len + 1), min(len + 1), max(len + 1);
    for (int i = 0; i < len; ++i) {
      src[i] = {static_cast<float>(std::sin(1.7 * i) * 3.0), static_cast<float>(std::cos(0.4 * i) * 1e-3)};
      acc[i] = std::cos(0.9 * i) * 5.0 + 5.0;
      min[i] = 1.0 + i % 3;
      max[i] = 4.0 + i % 4;
    }
    acc[len] = min[len] = max[len] = -7.0;
    std::vector<double> power(len), accRef = acc, minRef = min, maxRef = max;
    DSP::PowerSpectrum_32fc64f(src.data(), power.data(), len);
    DSP::AddWeightedMinMax_64f(power.data(), 0.3, accRef.data(), minRef.data(), maxRef.data(), len);
    DSP::PowerAddWeightedMinMax_32fc64f(src.data(), 0.3, acc.data(), min.data(), max.data(), len);
    EXPECT_EQ(acc, accRef) << len;
    EXPECT_EQ(min, minRef) << len;
    EXPECT_EQ(max, maxRef) << len;
  }
}

}  // namespace
