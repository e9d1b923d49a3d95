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

// Every version of the logarithm this processor runs, the plain one first.
struct LnVersion {
  const char* name;
  void (*run)(const float*, float*, int);
};

std::vector<LnVersion> LnVersions() {
  std::vector<LnVersion> versions = {{"generic", DSP::detail::LnGeneric}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) versions.push_back({"avx2", DSP::detail::LnAvx2});
  if (DSP::detail::HasAvx512()) versions.push_back({"avx512", DSP::detail::LnAvx512});
#endif
  return versions;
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
    double worst = 0.0;
    double worstFromGeneric = 0.0;
    float worstInput = 0.0f;
    for (int i = 0; i < n; ++i) {
      const double exact = std::log(static_cast<double>(inputs[i]));
      const double error = dsp_test::UlpError(ln[i], exact);
      if (error > worst) {
        worst = error;
        worstInput = inputs[i];
      }
      worstFromGeneric = std::max(worstFromGeneric, dsp_test::UlpError(ln[i], generic[i]));
    }
    EXPECT_LE(worst, 2.0) << "at " << worstInput;
    EXPECT_LE(worstFromGeneric, 2.0);
  }
  // The public forms run one of them.
  std::vector<float> ln(n), lnA11(n);
  DSP::Ln_32f(inputs.data(), ln.data(), n);
  DSP::Ln_32f_A11(inputs.data(), lnA11.data(), n);
  for (int i = 0; i < n; ++i) {
    ASSERT_LE(dsp_test::UlpError(ln[i], std::log(static_cast<double>(inputs[i]))), 2.0) << inputs[i];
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
