#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/elementary.h"

namespace {

// Distance in units of the last place between a double result and the exact
// value (taken in long double), measured at the exact value's double.
double UlpError(double actual, long double exact) {
  const double nearest = static_cast<double>(exact);
  const double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) - std::fabs(nearest);
  return static_cast<double>(std::fabs(actual - exact) / ulp);
}

TEST(Log10Test, IsAccurateAcrossTheDoubleRange) {
  // Bit patterns spread over the positive doubles, subnormals included, a
  // dense run around 1 where the result is small and cancellation would show,
  // and the powers of ten that a decibel scale lands on.
  std::vector<double> inputs;
  for (uint64_t bits = 1; bits < 0x7ff0000000000000u; bits += 0x0000a3d70a3d70a3u) {
    inputs.push_back(std::bit_cast<double>(bits));
  }
  for (double x = 0.999; x < 1.001; x += 1.3e-7) inputs.push_back(x);
  for (int p = -300; p <= 300; ++p) inputs.push_back(std::pow(10.0, p));
  const int n = static_cast<int>(inputs.size());
  std::vector<double> out(inputs.size());
  DSP::Log10_64f(inputs.data(), out.data(), n);
  double worst = 0.0;
  double worstInput = 0.0;
  for (int i = 0; i < n; ++i) {
    const double error = UlpError(out[i], std::log10(static_cast<long double>(inputs[i])));
    if (error > worst) {
      worst = error;
      worstInput = inputs[i];
    }
  }
  EXPECT_LE(worst, 2.0) << "at " << worstInput;
}

TEST(Log10Test, SpecialValuesInPlace) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> buf = {0.0, -0.0, kInf, -1.0, -kInf, std::nan(""), 1.0, 1000.0, 4.9406564584124654e-324};
  DSP::Log10_64f(buf.data(), buf.data(), static_cast<int>(buf.size()));
  EXPECT_EQ(buf[0], -kInf);
  EXPECT_EQ(buf[1], -kInf);
  EXPECT_EQ(buf[2], kInf);
  EXPECT_TRUE(std::isnan(buf[3]));
  EXPECT_TRUE(std::isnan(buf[4]));
  EXPECT_TRUE(std::isnan(buf[5]));
  EXPECT_EQ(buf[6], 0.0);
  EXPECT_DOUBLE_EQ(buf[7], 3.0);
  EXPECT_DOUBLE_EQ(buf[8], std::log10(4.9406564584124654e-324));  // the smallest subnormal
}

}  // namespace
