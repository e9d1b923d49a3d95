/*
 * Checks power, magnitude, phase and conjugation of complex arrays. The public calls are compared
 * with double or float references computed value by value, on data from Samples and on a few
 * hand-picked points. The power kernel is also tested one version at a time, and there the results
 * must match a plain scalar loop bit for bit. Several tests write the output over the input, since
 * callers may reuse one buffer for both.
 */
#include "dsp/complex.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/detail/power_32fc.h"

namespace {

std::vector<Cplx32f> Samples(int n) {
  std::vector<Cplx32f> v(n);
  for (int i = 0; i < n; ++i) {
    // The real part changes sign and its bound grows with the index, while the imaginary part
    // stays between -1.5 and 0.5, so the two parts are rarely of similar size in long arrays.
    v[i] = {std::cos(0.7f * i) * (i + 1), std::sin(1.3f * i) - 0.5f};
  }
  return v;
}

TEST(ComplexTest, PowerMagnitudeAndPhaseAtEveryLength) {
  for (int len = 1; len <= 37; ++len) {
    SCOPED_TRACE(len);
    const std::vector<Cplx32f> src = Samples(len);
    std::vector<float> power(len), magnitude(len), phase(len);
    DSP::PowerSpectrum_32fc(src.data(), power.data(), len);
    DSP::Magnitude_32fc(src.data(), magnitude.data(), len);
    DSP::Phase_32fc(src.data(), phase.data(), len);
    for (int i = 0; i < len; ++i) {
      const double re = src[i].re;
      const double im = src[i].im;
      EXPECT_FLOAT_EQ(power[i], static_cast<float>(re * re + im * im));
      EXPECT_FLOAT_EQ(magnitude[i], static_cast<float>(std::hypot(re, im)));
      EXPECT_FLOAT_EQ(phase[i], std::atan2(src[i].im, src[i].re));
    }
  }
  const Cplx64f d[] = {{3.0, -4.0}};
  double power = 0.0;
  double magnitude = 0.0;
  DSP::PowerSpectrum_64fc(d, &power, 1);
  DSP::Magnitude_64fc(d, &magnitude, 1);
  EXPECT_EQ(power, 25.0);
  EXPECT_EQ(magnitude, 5.0);
  // Single-precision parts whose squares float would round.
  const Cplx32f f[] = {{16777215.0f, -3.0f}};
  // 16777215 is 2^24 - 1, whose square needs 48 significant bits. A float holds 24 and a double
  // 53, so the result is exact only if the parts are widened before squaring.
  DSP::PowerSpectrum_32fc64f(f, &power, 1);
  EXPECT_EQ(power, 16777215.0 * 16777215.0 + 9.0);
}

// The power of a block may be written over the block itself.
TEST(ComplexTest, PowerOverItsOwnInput) {
  std::vector<Cplx32f> buf = Samples(33);
  // The call destroys its input, so the expected powers need this copy.
  const std::vector<Cplx32f> copy = buf;
  float* out = reinterpret_cast<float*>(buf.data());
  // Power i goes to float i, while value i sits in floats 2i and 2i + 1. Going forward, a store
  // therefore never reaches a value still to be read, provided both parts of the current value are
  // loaded first.
  DSP::PowerSpectrum_32fc(buf.data(), out, 33);
  for (int i = 0; i < 33; ++i) {
    EXPECT_FLOAT_EQ(out[i], copy[i].re * copy[i].re + copy[i].im * copy[i].im) << i;
  }
}

// Every version of the power kernel gives the plain loop's bits (each
// product and the sum rounded on their own), in order, at lengths that end in
// each part of the vector steps and the single-value tail, for values whose
// squares overflow, vanish below the smallest normal or carry infinities and
// NaNs, out of place and written over its own input.
TEST(ComplexTest, EveryVersionOfThePowerGivesThePlainLoopsBits) {
  using Kernel = void (*)(const Cplx32f*, float*, int);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"baseline", DSP::detail::Power32fcBaseline},
                                                         {"dispatched", DSP::detail::Power32fc}};
#if defined(__x86_64__)
  // A version is added only if the processor supports its instructions; running it elsewhere would
  // stop the test with an illegal instruction.
  if (__builtin_cpu_supports("avx2")) kernels.emplace_back("avx2", DSP::detail::Power32fcAvx2);
  if (__builtin_cpu_supports("avx512f")) kernels.emplace_back("avx512", DSP::detail::Power32fcAvx512);
#endif
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // 2e19 squared is 4e38, above the largest float, and gives infinity; 1e-30 squared vanishes to
  // zero; -3e-39 is itself already subnormal.
  const float edges[] = {0.0f, -0.0f, 1e-30f, -3e-39f, 2e19f, -kInf, std::numeric_limits<float>::quiet_NaN()};
  std::vector<Cplx32f> src = Samples(41);
  for (size_t i = 0; i < src.size(); ++i) {
    // The steps of 3 and 5 share no factor with the 7 edge values, so each part meets all of them
    // within 41 samples. At indices 7, 22 and 37 both parts are edge values.
    if (i % 3 == 1) src[i].re = edges[i % std::size(edges)];
    if (i % 5 == 2) src[i].im = edges[(i + 3) % std::size(edges)];
  }
  for (const auto& [name, kernel] : kernels) {
    for (int len = 0; len <= 41; ++len) {
      SCOPED_TRACE(testing::Message() << name << " length " << len);
      std::vector<float> expected(len);
      for (int i = 0; i < len; ++i) {
        const float re2 = src[i].re * src[i].re;
        const float im2 = src[i].im * src[i].im;
        expected[i] = re2 + im2;
      }
      // The extra element holds -1, which no sum of squares can equal, so a store past the end
      // shows. At length 0 it is the only check.
      std::vector<float> out(len + 1, -1.0f);
      std::vector<Cplx32f> inPlace(src.begin(), src.begin() + len);
      kernel(src.data(), out.data(), len);
      kernel(inPlace.data(), reinterpret_cast<float*>(inPlace.data()), len);
      const float* overwritten = reinterpret_cast<const float*>(inPlace.data());
      for (int i = 0; i < len; ++i) {
        for (const float got : {out[i], overwritten[i]}) {
          // A NaN never compares equal and its payload bits may differ between versions, so any
          // NaN is accepted where one is expected.
          if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(got)) << "value " << i;
          } else {
            // Comparing bits leaves no tolerance: a fused multiply-add, which skips the rounding
            // of one product, could fail here by a last bit.
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected[i])) << "value " << i;
          }
        }
      }
      EXPECT_EQ(out[len], -1.0f) << "written past the end";
    }
  }
}

TEST(ComplexTest, ConjugateAndPhaseQuadrants) {
  // The first and third points have the same im / re ratio, so only the signs of the parts tell
  // pi/4 from -3pi/4. The last has a zero real part, where that ratio cannot be formed.
  std::vector<Cplx32f> v = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {0.0f, -2.0f}};
  std::vector<float> phase(4);
  DSP::Phase_32fc(v.data(), phase.data(), 4);
  constexpr float kPi = std::numbers::pi_v<float>;
  EXPECT_FLOAT_EQ(phase[0], kPi / 4);
  EXPECT_FLOAT_EQ(phase[1], 3 * kPi / 4);
  EXPECT_FLOAT_EQ(phase[2], -3 * kPi / 4);
  EXPECT_FLOAT_EQ(phase[3], -kPi / 2);
  // Conjugation runs in place and flips the imaginary parts in v, so the phases had to be taken
  // first.
  DSP::Conj_32fc(v.data(), v.data(), 4);
  EXPECT_EQ(v[1].re, -1.0f);
  EXPECT_EQ(v[1].im, -1.0f);
  EXPECT_EQ(v[3].im, 2.0f);
}

}  // namespace
