// The polyphase interpolator against what it replaces (zero-stuffing, then the
// complex FIR filter in its direct or FFT form), cut into blocks of any sizes
// and run in place; the five-tap case written out by hand; and each version
// of the kernel against the exact sums.

#include "dsp/variants/qra/fir_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/detail/cpu.h"
#include "dsp/filter_fir.h"
#include "dsp/resample.h"
#include "dsp/tests/fft_reference.h"
#include "dsp/variants/qra/polyphase_kernels.h"

namespace {

struct InterpCase {
  const char* name;
  int factor;
  int taps;
  bool complexTaps;
};

// The factors and lengths of the resampling stages, plus shapes that exercise
// the layout: taps not a multiple of the factor, factors between the vector
// widths, one tap, no interpolation at all, complex taps.
constexpr InterpCase kCases[] = {
    {"factor 2, 5 taps", 2, 5, false},     {"factor 2, 65 taps", 2, 65, false},
    {"factor 3, 65 taps", 3, 65, false},   {"factor 4, 129 taps", 4, 129, false},
    {"factor 6, 129 taps", 6, 129, false}, {"factor 8, 257 taps", 8, 257, false},
    {"factor 16, 513 taps", 16, 513, false}, {"factor 64, 2049 taps", 64, 2049, false},
    {"factor 12, 100 taps", 12, 100, false}, {"factor 4, 1 tap", 4, 1, false},
    {"factor 1, 33 taps", 1, 33, false},   {"factor 5, 31 complex taps", 5, 31, true},
};

std::vector<Cplx32f> Taps(const InterpCase& c) {
  std::vector<Cplx32f> taps = dsp_test::ToCplx32f(
      dsp_test::RandomSignal(static_cast<size_t>(c.taps), 7u + static_cast<unsigned>(c.taps), !c.complexTaps));
  for (Cplx32f& h : taps) {
    h.re /= static_cast<float>(c.taps);
    h.im /= static_cast<float>(c.taps);
  }
  return taps;
}

// Cuts n samples into blocks of the sizes listed, cycling through them.
std::vector<int> Blocks(int n, std::initializer_list<int> sizes) {
  std::vector<int> blocks;
  for (auto it = sizes.begin(); n > 0; it = (std::next(it) == sizes.end()) ? sizes.begin() : std::next(it)) {
    blocks.push_back(std::min(*it, n));
    n -= blocks.back();
  }
  return blocks;
}

class InterpTest : public ::testing::TestWithParam<InterpCase> {};

TEST_P(InterpTest, EqualsZeroStuffingThenTheFilterInBlocksOfAnySize) {
  const InterpCase& c = GetParam();
  const int n = 2500;
  const int outLen = n * c.factor;
  const std::vector<Cplx32f> taps = Taps(c);
  const std::vector<Cplx32f> x = dsp_test::ToCplx32f(dsp_test::RandomSignal(static_cast<size_t>(n), 3u));

  DSP::FIRInterp_32fc interp;
  interp.SetTaps(taps.data(), c.taps, c.factor);
  EXPECT_EQ(interp.FilterDelay(), c.taps / 2);
  std::vector<Cplx32f> whole(static_cast<size_t>(outLen));
  ASSERT_EQ(interp.Filter(x.data(), whole.data(), n), 1);

  // The same stream in blocks, shorter and longer than the history and than
  // the internal chunk, each interpolated in place: identical bits.
  const int history = (c.taps + c.factor - 1) / c.factor - 1;
  for (const auto& blocks : {Blocks(n, {1, 7, 1500, 2, 333}), Blocks(n, {std::max(history / 2, 1)})}) {
    interp.Flush();
    std::vector<Cplx32f> buffer(static_cast<size_t>(outLen));
    int offset = 0;
    for (const int size : blocks) {
      Cplx32f* block = buffer.data() + int64_t{offset} * c.factor;
      std::copy(x.begin() + offset, x.begin() + offset + size, block);
      ASSERT_EQ(interp.Filter(block, block, size), 1);
      offset += size;
    }
    ASSERT_EQ(std::memcmp(buffer.data(), whole.data(), sizeof(Cplx32f) * whole.size()), 0) << c.name;
  }

  // Reference: zero-stuff, then filter with the complex FIR (direct form up to
  // 32 taps, overlap-save above), itself cut into blocks.
  std::vector<Cplx32f> stuffed(static_cast<size_t>(outLen));
  int stuffedLen = 0;
  int phase = 0;
  DSP::SampleUp_32fc(x.data(), n, stuffed.data(), &stuffedLen, c.factor, &phase);
  ASSERT_EQ(stuffedLen, outLen);
  DSP::FIR_32fc fir(taps.data(), c.taps);
  int offset = 0;
  for (const int size : Blocks(outLen, {c.taps / 2 + 1, 4096, 13})) {
    fir.Filter(stuffed.data() + offset, stuffed.data() + offset, size);
    offset += size;
  }
  for (int i = 0; i < outLen; ++i) {
    ASSERT_NEAR(whole[i].re, stuffed[i].re, 2e-6) << c.name << ", output " << i;
    ASSERT_NEAR(whole[i].im, stuffed[i].im, 2e-6) << c.name << ", output " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InterpTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
  return name;
});

TEST(InterpTest, FiveTapsByHand) {
  // Real taps h0..h4 at factor 2: three taps per phase, h4's phase padded.
  const Cplx32f h[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  const Cplx32f x[4] = {{1, -1}, {10, 0}, {100, 2}, {1000, 0}};
  DSP::FIRInterp_32fc interp;
  interp.SetTaps(h, 5, 2);
  Cplx32f out[8];
  ASSERT_EQ(interp.Filter(x, out, 4), 1);
  for (int i = 0; i < 4; ++i) {
    const auto at = [&](int k) { return k >= 0 ? x[k] : Cplx32f{0, 0}; };
    const Cplx32f even = {1 * at(i).re + 3 * at(i - 1).re + 5 * at(i - 2).re,
                          1 * at(i).im + 3 * at(i - 1).im + 5 * at(i - 2).im};
    const Cplx32f odd = {2 * at(i).re + 4 * at(i - 1).re, 2 * at(i).im + 4 * at(i - 1).im};
    EXPECT_EQ(out[2 * i].re, even.re) << i;
    EXPECT_EQ(out[2 * i].im, even.im) << i;
    EXPECT_EQ(out[2 * i + 1].re, odd.re) << i;
    EXPECT_EQ(out[2 * i + 1].im, odd.im) << i;
  }
}

// Every version of the real-tap kernel this processor runs, at factors that
// take one pass of phases, several, and a part of one, against the exact
// sums; the fused versions agree bit for bit.
TEST(InterpKernelTest, EveryVersionGivesTheExactSumsWithinRounding) {
  struct Version {
    const char* name;
    void (*run)(const Cplx32f*, int, const float*, int, int, Cplx32f*);
  };
  std::vector<Version> versions = {{"generic", DSP::detail::InterpolateRealTapsGeneric},
                                   {"public", DSP::detail::InterpolateRealTaps}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) versions.push_back({"avx2", DSP::detail::InterpolateRealTapsAvx2});
  if (DSP::detail::HasAvx512()) versions.push_back({"avx512", DSP::detail::InterpolateRealTapsAvx512});
#endif
  for (const int up : {1, 2, 3, 4, 6, 12}) {
    for (const int rows : {1, 22, 33}) {
      const int n = 211;  // several whole passes and a remainder at every factor
      const std::vector<Cplx32f> w = dsp_test::ToCplx32f(
          dsp_test::RandomSignal(static_cast<size_t>(n + rows - 1 + DSP::detail::kInterpWindowSlack), 11u));
      const std::vector<Cplx32f> h =
          dsp_test::ToCplx32f(dsp_test::RandomSignal(static_cast<size_t>(rows * up), 12u, true));
      std::vector<float> phaseTaps(static_cast<size_t>(rows * up));
      for (size_t k = 0; k < phaseTaps.size(); ++k) phaseTaps[k] = h[k].re;
      std::vector<Cplx32f> fused;
      for (const Version& v : versions) {
        SCOPED_TRACE(testing::Message() << v.name << ", factor " << up << ", " << rows << " rows");
        std::vector<Cplx32f> out(static_cast<size_t>(n * up));
        v.run(w.data(), n, phaseTaps.data(), rows, up, out.data());
        for (int i = 0; i < n; ++i) {
          for (int p = 0; p < up; ++p) {
            double re = 0.0, im = 0.0, magnitude = 0.0;
            for (int r = 0; r < rows; ++r) {
              const double t = h[r * up + p].re;
              re += t * w[i + r].re;
              im += t * w[i + r].im;
              magnitude += std::fabs(t) * (std::fabs(w[i + r].re) + std::fabs(w[i + r].im));
            }
            const double bound = (rows + 1) * 0x1p-24 * magnitude;
            ASSERT_NEAR(out[i * up + p].re, re, bound) << i << ", phase " << p;
            ASSERT_NEAR(out[i * up + p].im, im, bound) << i << ", phase " << p;
          }
        }
        if (std::string(v.name) == "avx2" || std::string(v.name) == "avx512") {
          if (fused.empty()) {
            fused = out;
          } else {
            ASSERT_EQ(std::memcmp(fused.data(), out.data(), sizeof(Cplx32f) * out.size()), 0);
          }
        }
      }
    }
  }
}

TEST(InterpTest, RefusesWithoutTapsOrPointers) {
  DSP::FIRInterp_32fc interp;
  Cplx32f buffer[4] = {};
  EXPECT_EQ(interp.Filter(buffer, buffer, 2), 0);
  const Cplx32f tap = {1, 0};
  interp.SetTaps(&tap, 1, 2);
  EXPECT_EQ(interp.Filter(nullptr, buffer, 2), 0);
  EXPECT_EQ(interp.Filter(buffer, nullptr, 2), 0);
  EXPECT_EQ(interp.Filter(buffer, buffer, 0), 1);
}

TEST(InterpDeathTest, SetTapsChecksItsArguments) {
  DSP::FIRInterp_32fc interp;
  const Cplx32f tap = {1, 0};
  EXPECT_DEATH(interp.SetTaps(nullptr, 1, 2), "Assertion failed: \\(taps\\)");
  EXPECT_DEATH(interp.SetTaps(&tap, 0, 2), "Assertion failed: \\(tapsLen > 0\\)");
  EXPECT_DEATH(interp.SetTaps(&tap, 1, 0), "Assertion failed: \\(upFactor > 0\\)");
}

}  // namespace
