#include "dsp/elementary.h"

#include "dsp/detail/cpu.h"
#include "dsp/detail/ln_32f.h"
#include "dsp/tests/accuracy_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Every version of the logarithm this processor runs, the plain one first,
// with the absolute error it may have where that exceeds 2 units in the last
// place (0: none; the AVX2 one is short, for decibels).
struct LnVersion {
  const char* name;
  void (*run)(const float*, float*, int);
  double absolute;
};

std::vector<LnVersion> LnVersions() {
  std::vector<LnVersion> versions = {{"generic", DSP::detail::LnGeneric, 0.0}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) versions.push_back({"avx2", DSP::detail::LnAvx2, 8e-5});
  if (DSP::detail::HasAvx512()) versions.push_back({"avx512", DSP::detail::LnAvx512, 0.0});
#endif
  return versions;
}

// Within 2 units in the last place of expected, or within the absolute bound.
bool WithinLnBound(float actual, long double expected, double absolute) {
  return dsp_test::UlpError(actual, expected) <= 2.0 ||
         std::fabs(static_cast<long double>(actual) - expected) <= absolute;
}

TEST(ElementaryTest, LogarithmIsAccurateAcrossTheFloatRange) {
  // Every 997th bit pattern of the positive floats, subnormals included, plus
  // a dense run around 1 where the result is small and cancellation would show.
  std::vector<float> inputs;
  for (uint32_t bits = 1; bits < 0x7f800000u; bits += 997) {
    inputs.push_back(std::bit_cast<float>(bits));
  }
  for (float x = 0.99f; x < 1.01f; x = std::nextafter(x, 2.0f)) {
    inputs.push_back(x);
  }
  const int n = static_cast<int>(inputs.size());
  std::vector<float> generic(n);
  DSP::detail::LnGeneric(inputs.data(), generic.data(), n);
  for (const LnVersion& version : LnVersions()) {
    SCOPED_TRACE(version.name);
    std::vector<float> ln(n);
    version.run(inputs.data(), ln.data(), n);
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(WithinLnBound(ln[i], std::log(static_cast<long double>(inputs[i])), version.absolute))
          << inputs[i] << " gave " << ln[i];
      ASSERT_TRUE(WithinLnBound(ln[i], generic[i], version.absolute)) << inputs[i];
    }
  }
  // The public forms run the widest version.
  const LnVersion widest = LnVersions().back();
  std::vector<float> ln(n), lnA11(n), expected(n);
  DSP::Ln_32f(inputs.data(), ln.data(), n);
  DSP::Ln_32f_A11(inputs.data(), lnA11.data(), n);
  widest.run(inputs.data(), expected.data(), n);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(ln[i], expected[i]) << inputs[i];
    ASSERT_EQ(lnA11[i], ln[i]);
  }
}

TEST(ElementaryTest, LogarithmSpecialValuesAndInPlace) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  const std::vector<float> values = {0.0f, -0.0f, kInf, -1.0f, -kInf, std::nanf(""), 1.0f,
                                     std::numbers::e_v<float>, 1e-45f, -1e-45f, kMax, -std::nanf("")};
  for (const LnVersion& version : LnVersions()) {
    SCOPED_TRACE(version.name);
    dsp_test::ForEachCopyInPlace(values, {1, 2, 3}, version.run, [&](const float* out) {
        EXPECT_EQ(out[0], -kInf);
        EXPECT_EQ(out[1], -kInf);
        EXPECT_EQ(out[2], kInf);
        EXPECT_TRUE(std::isnan(out[3]));
        EXPECT_TRUE(std::isnan(out[4]));
        EXPECT_TRUE(std::isnan(out[5]));
        EXPECT_EQ(out[6], 0.0f);
        EXPECT_FLOAT_EQ(out[7], 1.0f);
        EXPECT_FLOAT_EQ(out[8], std::log(1e-45f));  // the smallest subnormal
        EXPECT_TRUE(std::isnan(out[9]));
        EXPECT_FLOAT_EQ(out[10], std::log(kMax));
        EXPECT_TRUE(std::isnan(out[11]));
    });
  }

  const double d[] = {1.0, 100.0};
  double ld[2];
  DSP::Ln_64f(d, ld, 2);
  EXPECT_EQ(ld[0], 0.0);
  EXPECT_DOUBLE_EQ(ld[1], std::log(100.0));
}

// The vector versions take whole chunks of positive normal values at full
// speed and must notice one value of another class anywhere among them: each
// special value, alone among levels spread over the float range, at the start,
// inside and at the end of a chunk and of the last partial block.
TEST(ElementaryTest, LogarithmSpecialValueAmongNormalLevels) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x;
    float ln;  // NaN: any NaN
  } cases[] = {{0.0f, -kInf},
               {-0.0f, -kInf},
               {1e-45f, std::log(1e-45f)},  // subnormals, the smallest and the largest
               {std::bit_cast<float>(0x007fffffu), std::log(std::bit_cast<float>(0x007fffffu))},
               {kInf, kInf},
               {-kInf, kNaN},
               {-1.0f, kNaN},
               {-1e-45f, kNaN},
               {kNaN, kNaN},
               {-kNaN, kNaN}};
  constexpr int kLength = 75;  // two chunks of 32 and a partial block
  std::vector<float> levels(kLength);
  for (int i = 0; i < kLength; ++i) levels[i] = std::ldexp(1.0f + 0.013f * static_cast<float>(i), 3 * i - 110);
  for (const LnVersion& version : LnVersions()) {
    SCOPED_TRACE(version.name);
    for (const auto& c : cases) {
      for (const int at : {0, 17, 31, 32, 63, 64, 74}) {
        std::vector<float> values = levels;
        values[at] = c.x;
        version.run(values.data(), values.data(), kLength);
        for (int i = 0; i < kLength; ++i) {
          if (i == at) {
            if (std::isnan(c.ln)) {
              EXPECT_TRUE(std::isnan(values[i])) << c.x << " at " << at << " gave " << values[i];
            } else {
              EXPECT_FLOAT_EQ(values[i], c.ln) << c.x << " at " << at;
            }
          } else {
            ASSERT_TRUE(WithinLnBound(values[i], std::log(static_cast<long double>(levels[i])), version.absolute))
                << levels[i] << " beside " << c.x << " at " << at << " gave " << values[i];
          }
        }
      }
    }
  }
}

TEST(ElementaryTest, SquareRootAndExponential) {
  std::vector<float> x = {0.0f, 0.25f, 2.0f, 1e30f};
  std::vector<float> root(4), rootA11(4), e(4);
  DSP::Sqrt_32f(x.data(), root.data(), 4);
  DSP::Sqrt_32f_A11(x.data(), rootA11.data(), 4);
  DSP::Exp_32f(x.data(), e.data(), 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root[i], std::sqrt(x[i]));
    EXPECT_EQ(rootA11[i], root[i]);
  }
  EXPECT_FLOAT_EQ(e[2], std::exp(2.0f));
  DSP::Exp_32f_I(x.data(), 2);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_FLOAT_EQ(x[1], std::exp(0.25f));

  const double d[] = {9.0, 1.0};
  double out[2];
  DSP::Sqrt_64f(d, out, 2);
  EXPECT_EQ(out[0], 3.0);
  DSP::Exp_64f(d, out, 2);
  EXPECT_DOUBLE_EQ(out[1], std::numbers::e);

  float untouched = 5.0f;
  DSP::Ln_32f(nullptr, &untouched, 1);
  DSP::Sqrt_32f(x.data(), &untouched, 0);
  EXPECT_EQ(untouched, 5.0f);
}

}  // namespace
