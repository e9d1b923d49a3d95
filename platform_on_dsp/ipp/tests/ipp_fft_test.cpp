// The complex double FFT against a direct DFT with each scaling flag.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "platform_on_dsp/ipp/ipp.h"

namespace {

using Complex = std::complex<double>;

// A fixed seed makes the block repeatable from run to run, so a failing index can be reproduced.
std::vector<Ipp64fc> RandomBlock(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<Ipp64fc> x(static_cast<size_t>(n));
  for (auto& v : x) {
    v = {value(rng), value(rng)};
  }
  return x;
}

// Undivided; sign -1 forward, +1 inverse.
std::vector<Complex> DirectDft(const std::vector<Ipp64fc>& x, int sign) {
  const size_t n = x.size();
  std::vector<Complex> y(n);
  for (size_t k = 0; k < n; ++k) {
    for (size_t i = 0; i < n; ++i) {
      // Reducing i * k modulo n keeps the angle below one turn without changing its value, which
      // preserves accuracy for large products. With n = 8, i = 5 and k = 7, 35 % 8 = 3 gives three
      // eighths of a turn.
      const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((i * k) % n) / n;
      y[k] += Complex(x[i].re, x[i].im) * std::polar(1.0, angle);
    }
  }
  return y;
}

// Owns the three buffers an FFT needs, as the library's FFT record does.
struct Fft {
  // The sizes must be asked for with the same order and flag that Init gets, and both buffers must
  // have their final size before Init receives a pointer into them.
  Fft(int order, int flag) {
    int specSize = 0, specBufferSize = 0, bufferSize = 0;
    EXPECT_EQ(
        ippsFFTGetSize_C_64fc(order, flag, ippAlgHintFast, &specSize, &specBufferSize, &bufferSize),
        ippStsNoErr);
    specMemory.resize(static_cast<size_t>(specSize));
    work.resize(static_cast<size_t>(bufferSize));
    EXPECT_EQ(ippsFFTInit_C_64fc(&setup, order, flag, ippAlgHintFast, specMemory.data(), nullptr),
              ippStsNoErr);
  }
  std::vector<Ipp8u> specMemory;  // deliberately not aligned: the call aligns within it
  std::vector<Ipp8u> work;
  // Points into specMemory, so it is valid only while that vector keeps its storage. A copied Fft
  // would still refer to the original's memory.
  IppsFFTSpec_C_64fc* setup = nullptr;
};

struct ScalingCase {
  int flag;
  double forwardScale;  // as a power of N: 1 / N^power
  double inverseScale;
};

// Checks both directions separately for each flag, so that a scale applied on the wrong side
// cannot cancel out as it would in a round trip.
TEST(IppFftTest, TransformsMatchTheDirectDftWithTheStatedScaling) {
  const ScalingCase scalings[] = {
      {IPP_FFT_DIV_FWD_BY_N, 1.0, 0.0},
      {IPP_FFT_DIV_INV_BY_N, 0.0, 1.0},
      {IPP_FFT_DIV_BY_SQRTN, 0.5, 0.5},
      {IPP_FFT_NODIV_BY_ANY, 0.0, 0.0},
  };
  // Order 0 is the one-point transform, where the output equals the input whatever the flag; order
  // 10 has 1024 points.
  for (int order : {0, 1, 3, 10}) {
    const int n = 1 << order;
    const std::vector<Ipp64fc> x = RandomBlock(n, 17u + order);
    const std::vector<Complex> forward = DirectDft(x, -1);
    const std::vector<Complex> inverse = DirectDft(x, +1);
    for (const ScalingCase& s : scalings) {
      SCOPED_TRACE(testing::Message() << "order " << order << " flag " << s.flag);
      Fft fft(order, s.flag);
      std::vector<Ipp64fc> out(static_cast<size_t>(n));
      ASSERT_EQ(ippsFFTFwd_CToC_64fc(x.data(), out.data(), fft.setup, fft.work.data()), ippStsNoErr);
      // The inverse starts from x and not from the forward result. It also runs in place, so the
      // two calls cover both buffer arrangements.
      std::vector<Ipp64fc> inPlace = x;
      ASSERT_EQ(ippsFFTInv_CToC_64fc(inPlace.data(), inPlace.data(), fft.setup, fft.work.data()),
                ippStsNoErr);
      // With N = 8, power 1 gives 0.125, power 0.5 gives about 0.354 and power 0 leaves the sum
      // undivided.
      const double fs = std::pow(n, -s.forwardScale);
      const double is = std::pow(n, -s.inverseScale);
      for (int k = 0; k < n; ++k) {
        // Rounding error grows with the number of terms, so the tolerance does too: 1e-12 for one
        // point, about 1e-9 for 1024.
        EXPECT_NEAR(std::abs(Complex(out[k].re, out[k].im) - forward[k] * fs), 0.0, 1e-12 * n) << k;
        EXPECT_NEAR(std::abs(Complex(inPlace[k].re, inPlace[k].im) - inverse[k] * is), 0.0,
                    1e-12 * n)
            << k;
      }
    }
  }
}

TEST(IppFftTest, ForwardDividedByNThenUndividedInverseRestoresTheBlock) {
  // The I/Q decimator's round trip through a correction spectrum.
  const int order = 11;
  Fft fft(order, IPP_FFT_DIV_FWD_BY_N);
  // The whole 1 / N falls in the forward call, so the pair restores x with no further scaling.
  const std::vector<Ipp64fc> x = RandomBlock(1 << order, 5);
  std::vector<Ipp64fc> y = x;
  ASSERT_EQ(ippsFFTFwd_CToC_64fc(y.data(), y.data(), fft.setup, fft.work.data()), ippStsNoErr);
  ASSERT_EQ(ippsFFTInv_CToC_64fc(y.data(), y.data(), fft.setup, fft.work.data()), ippStsNoErr);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(y[i].re, x[i].re, 1e-14);
    EXPECT_NEAR(y[i].im, x[i].im, 1e-14);
  }
}

TEST(IppFftTest, BadArgumentsAreRefused) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(ippsFFTGetSize_C_64fc(-1, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &a, &b, &c),
            ippStsFFTOrderErr);
  EXPECT_EQ(
      ippsFFTGetSize_C_64fc(kMaxFftOrder + 1, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &a, &b, &c),
      ippStsFFTOrderErr);
  // The value 3 equals none of the four scaling flags, so there is no scaling to choose.
  EXPECT_EQ(ippsFFTGetSize_C_64fc(4, 3, ippAlgHintFast, &a, &b, &c), ippStsFFTFlagErr);
  EXPECT_EQ(ippsFFTGetSize_C_64fc(4, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, nullptr, &b, &c),
            ippStsNullPtrErr);

  // Bytes that Init never touched are not taken for a set-up.
  std::vector<Ipp8u> garbage(4096, 0xA5);
  std::vector<Ipp64fc> x(16);
  const auto* notSpec = reinterpret_cast<const IppsFFTSpec_C_64fc*>(garbage.data() + 64);
  EXPECT_EQ(ippsFFTFwd_CToC_64fc(x.data(), x.data(), notSpec, garbage.data()),
            ippStsContextMatchErr);
  // With a valid set-up the missing work buffer is the only fault left, so the status must name
  // the null pointer.
  Fft fft(4, IPP_FFT_DIV_FWD_BY_N);
  EXPECT_EQ(ippsFFTFwd_CToC_64fc(x.data(), x.data(), fft.setup, nullptr), ippStsNullPtrErr);
}

}  // namespace
