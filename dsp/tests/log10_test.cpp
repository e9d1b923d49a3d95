#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/complex.h"
#include "dsp/detail/cpu.h"
#include "dsp/detail/log10_avx2.h"
#include "dsp/detail/power_decibels.h"
#include "dsp/decibels.h"
#include "dsp/elementary.h"
#include "dsp/tests/accuracy_sweep.h"

namespace {

// Bit patterns spread over the positive doubles, subnormals included, a dense
// run around 1 where the result is small and cancellation would show, and the
// powers of ten that a decibel scale lands on.
std::vector<double> SpreadInputs() {
  std::vector<double> inputs;
  for (uint64_t bits = 1; bits < 0x7ff0000000000000u; bits += 0x0000a3d70a3d70a3u) {
    inputs.push_back(std::bit_cast<double>(bits));
  }
  for (double x = 0.999; x < 1.001; x += 1.3e-7) inputs.push_back(x);
  for (int p = -300; p <= 300; ++p) inputs.push_back(std::pow(10.0, p));
  return inputs;
}

// The decibel kernel's AVX2 version takes its logarithm in float: it keeps
// this absolute bound rather than one in units of the last place.
constexpr double kFloatDecibelsBound = 1e-4;

// The base-10 logarithm, and the same scaled to decibels in one pass, against
// the exact value at their stated bounds: within maxUlps units in the last
// place, or within maxAbsolute of it where that is looser (0: no such bound).
struct LogKernel {
  const char* name;
  void (*kernel)(const double*, double*, int);
  long double scale;
  double maxUlps;
  double maxAbsolute;
};

// The public kernels, and their AVX2 versions where this processor has them
// (it may pick AVX-512 for the public ones).
std::vector<LogKernel> LogKernels() {
  std::vector<LogKernel> kernels = {
      {"Log10_64f", DSP::Log10_64f, 1.0L, 2.0, 0.0},
      {"PowerToDecibels_64f", DSP::PowerToDecibels_64f, 10.0L, 3.0, kFloatDecibelsBound},
  };
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) {
    kernels.push_back({"Log10_64f AVX2", DSP::detail::Log10_64fAvx2, 1.0L, 2.0, 0.0});
    kernels.push_back(
        {"PowerToDecibels_64f AVX2", DSP::detail::PowerToDecibels_64fAvx2, 10.0L, 0.0, kFloatDecibelsBound});
  }
#endif
  return kernels;
}

TEST(Log10Test, IsAccurateAcrossTheDoubleRange) {
  const std::vector<LogKernel> kernels = LogKernels();
  const std::vector<double> inputs = SpreadInputs();
  const int n = static_cast<int>(inputs.size());
  for (const LogKernel& k : kernels) {
    // A whole array runs the widest vectors the processor has; one value at a
    // time runs the loop that finishes their last partial block.
    for (const bool oneAtATime : {false, true}) {
      std::vector<double> out(inputs.size());
      if (oneAtATime) {
        for (int i = 0; i < n; ++i) k.kernel(&inputs[static_cast<size_t>(i)], &out[static_cast<size_t>(i)], 1);
      } else {
        k.kernel(inputs.data(), out.data(), n);
      }
      // The worst error in units of the last place among the results that
      // miss the absolute bound.
      double worst = 0.0;
      double worstInput = 0.0;
      for (int i = 0; i < n; ++i) {
        const long double exact = k.scale * std::log10(static_cast<long double>(inputs[i]));
        if (std::fabs(out[i] - exact) <= k.maxAbsolute) continue;
        const double error = dsp_test::UlpError(out[i], exact);
        if (error > worst) {
          worst = error;
          worstInput = inputs[i];
        }
      }
      EXPECT_LE(worst, k.maxUlps) << k.name << (oneAtATime ? " one at a time" : "") << " at " << worstInput;
    }
  }
}

// Every kernel keeps the special values in place: zero to -inf, inf stays,
// negative and NaN inputs give NaN; finite values scale by the kernel's factor.
TEST(Log10Test, SpecialValuesInPlace) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kSmallestSubnormal = 4.9406564584124654e-324;
  for (const LogKernel& kernel : LogKernels()) {
    SCOPED_TRACE(kernel.name);
    const double scale = static_cast<double>(kernel.scale);
    const std::vector<double> values = {0.0, -0.0, kInf, -1.0, -kInf, std::nan(""), 1.0, 1000.0, kSmallestSubnormal};
    dsp_test::ForEachCopyInPlace(values, {2}, kernel.kernel, [&](const double* out) {
      EXPECT_EQ(out[0], -kInf);
      EXPECT_EQ(out[1], -kInf);
      EXPECT_EQ(out[2], kInf);
      EXPECT_TRUE(std::isnan(out[3]));
      EXPECT_TRUE(std::isnan(out[4]));
      EXPECT_TRUE(std::isnan(out[5]));
      EXPECT_EQ(out[6], 0.0);
      EXPECT_DOUBLE_EQ(out[7], 3.0 * scale);
      EXPECT_DOUBLE_EQ(out[8], scale * std::log10(kSmallestSubnormal));
    });
  }
}

// The decibel kernel's vector paths hold to their bound wherever a value that
// they cannot take (zero, subnormal or huge, in double or once rounded to
// float; infinite, negative, NaN) sits: in a whole vector run or in the tail,
// in place and not, among levels over the whole float range, at lengths that
// end on and beside the vector runs. Each result against a plain loop of
// std::log10 in long double: exact where that is not finite.
TEST(Log10Test, DecibelsAroundValuesTheVectorsCannotTake) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double> awkward = {0.0,  -0.0, 4.9406564584124654e-324, 1e-39, 1e-46, 3.5e38, 1e300,
                                       kInf, -1.0, -kInf, std::numeric_limits<double>::max(), std::nan("")};
  struct Kernel {
    const char* name;
    void (*run)(const double*, double*, int);
  };
  std::vector<Kernel> kernels = {{"PowerToDecibels_64f", DSP::PowerToDecibels_64f}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) kernels.push_back({"AVX2", DSP::detail::PowerToDecibels_64fAvx2});
#endif
  for (const Kernel& k : kernels) {
    SCOPED_TRACE(k.name);
    for (const int len : {1, 31, 32, 33, 71, 2061}) {
      // Levels from about -375 to +385 dB, the float range's ends and 1.
      std::vector<double> levels(static_cast<size_t>(len));
      for (int i = 0; i < len; ++i) {
        levels[static_cast<size_t>(i)] = std::pow(10.0, -37.5 + 76.0 * ((i * 37) % 101) / 100.0);
      }
      levels[0] = 1.0;
      if (len > 2) {
        levels[1] = std::numeric_limits<float>::min();
        levels[2] = std::numeric_limits<float>::max();
      }
      for (const double value : awkward) {
        for (const int at : {0, len / 2, len - 1}) {
          std::vector<double> in = levels;
          in[static_cast<size_t>(at)] = value;
          for (const bool inPlace : {false, true}) {
            std::vector<double> out(in.size());
            if (inPlace) {
              out = in;
              k.run(out.data(), out.data(), len);
            } else {
              k.run(in.data(), out.data(), len);
            }
            for (int i = 0; i < len; ++i) {
              const double x = in[static_cast<size_t>(i)];
              const double y = out[static_cast<size_t>(i)];
              const long double exact = 10.0L * std::log10(static_cast<long double>(x));
              const auto where = [&] {
                return testing::Message() << "length " << len << (inPlace ? " in place" : "") << ", " << x << " at "
                                          << i << " beside " << value << " at " << at;
              };
              if (std::isnan(exact)) {
                ASSERT_TRUE(std::isnan(y)) << where();
              } else if (std::isinf(exact)) {
                ASSERT_EQ(y, exact) << where();
              } else {
                ASSERT_LE(std::fabs(y - exact), kFloatDecibelsBound) << where();
              }
            }
          }
        }
      }
    }
  }
}

// Every version this processor runs, and the public function, against the
// exact decibels of the exact power, each within its own bound (a millionth of
// a decibel; a ten-thousandth for the float AVX2 one): spread bit patterns for
// both parts (signs, subnormals and the largest floats included) and the
// special values, at lengths that leave each in a whole vector and in a last
// partial one.
TEST(Log10Test, SpectrumToDecibelsIsWithinEachVersionsBound) {
  struct Version {
    const char* name;
    void (*run)(const Cplx32f*, double*, int);
    double bound;
  };
  std::vector<Version> versions = {{"generic", DSP::detail::PowerDecibelsGeneric, 1e-6}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx512()) versions.push_back({"avx512", DSP::detail::PowerDecibelsAvx512, 1e-6});
  if (DSP::detail::HasAvx2Fma()) versions.push_back({"avx2", DSP::detail::PowerDecibelsAvx2, 1e-4});
#endif
  versions.push_back({"public", DSP::PowerSpectrumToDecibels_32fc64f, DSP::detail::PowerDecibelsBound()});
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  std::vector<Cplx32f> samples = {{0.0f, 0.0f},  {-0.0f, 0.0f}, {1.0f, 0.0f},   {0.0f, -1.0f}, {kInf, 1.0f},
                                  {1.0f, -kInf}, {nan, 1.0f},   {0.0f, nan},    {kInf, nan},   {nan, 0.0f}};
  for (uint32_t bits = 1; bits < 0x7f800000u; bits += 0x0001f3a7u) {
    const float a = std::bit_cast<float>(bits);
    const float b = std::bit_cast<float>(0x7f7fffffu - bits / 3);
    samples.push_back({a, 0.0f});
    samples.push_back({-a, a});
    samples.push_back({a, -b});
    samples.push_back({std::bit_cast<float>(bits / 5 + 1), -a});
  }
  for (const Version& v : versions) {
    SCOPED_TRACE(v.name);
    for (const size_t extra : {0u, 3u, 7u}) {
      const std::vector<Cplx32f> in(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(extra));
      std::vector<double> out(in.size());
      v.run(in.data(), out.data(), static_cast<int>(in.size()));
      double worst = 0.0;
      for (size_t i = 0; i < in.size(); ++i) {
        const long double re = in[i].re;
        const long double im = in[i].im;
        const long double power = re * re + im * im;
        if (std::isnan(power)) {
          ASSERT_TRUE(std::isnan(out[i])) << i;
        } else if (std::isinf(power) || power == 0) {
          ASSERT_EQ(out[i], power == 0 ? -std::numeric_limits<double>::infinity() : power) << i;
        } else {
          worst = std::max(worst, static_cast<double>(std::fabs(out[i] - 10.0L * std::log10(power))));
        }
      }
      EXPECT_LE(worst, v.bound);
      EXPECT_EQ(out[2], 0.0);  // unit power
    }
  }
}

}  // namespace
