#include "dsp/elementary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Distance in units of the last place between a float result and the exact
// value, measured at the exact value's float.
double UlpError(float actual, double exact) {
  const float nearest = static_cast<float>(exact);
  const double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity()) -
                     std::fabs(nearest);
  return std::fabs(actual - exact) / ulp;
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
  std::vector<float> ln(n), lnA11(n);
  DSP::Ln_32f(inputs.data(), ln.data(), n);
  DSP::Ln_32f_A11(inputs.data(), lnA11.data(), n);
  double worst = 0.0;
  float worstInput = 0.0f;
  for (int i = 0; i < n; ++i) {
    const double error = UlpError(ln[i], std::log(static_cast<double>(inputs[i])));
    if (error > worst) {
      worst = error;
      worstInput = inputs[i];
    }
    ASSERT_EQ(lnA11[i], ln[i]);
  }
  EXPECT_LE(worst, 2.0) << "at " << worstInput;
}

TEST(ElementaryTest, LogarithmSpecialValuesAndInPlace) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> buf = {0.0f,  -0.0f, kInf, -1.0f, -kInf, std::nanf(""),
                            1.0f,  std::numbers::e_v<float>, 1e-45f};
  DSP::Ln_32f(buf.data(), buf.data(), static_cast<int>(buf.size()));
  EXPECT_EQ(buf[0], -kInf);
  EXPECT_EQ(buf[1], -kInf);
  EXPECT_EQ(buf[2], kInf);
  EXPECT_TRUE(std::isnan(buf[3]));
  EXPECT_TRUE(std::isnan(buf[4]));
  EXPECT_TRUE(std::isnan(buf[5]));
  EXPECT_EQ(buf[6], 0.0f);
  EXPECT_FLOAT_EQ(buf[7], 1.0f);
  EXPECT_FLOAT_EQ(buf[8], std::log(1e-45f));  // the smallest subnormal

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
