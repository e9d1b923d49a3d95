// The direct-form FIR kernel: every version this processor runs against the
// exact sums, outputs computed in groups equal to the same outputs computed
// one at a time (so a stream's results do not depend on its block cuts).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/detail/cpu.h"
#include "dsp/detail/fir_outputs.h"

namespace {

struct FirKernelVersion {
  const char* name;
  void (*run)(const float*, int, const float*, int64_t, int64_t, Cplx32f*);
};

std::vector<FirKernelVersion> FirKernelVersions() {
  std::vector<FirKernelVersion> versions = {{"generic", DSP::detail::FirOutputsGeneric},
                                            {"public", DSP::detail::FirOutputs}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) versions.push_back({"avx2", DSP::detail::FirOutputsAvx2});
  if (DSP::detail::HasAvx512()) versions.push_back({"avx512", DSP::detail::FirOutputsAvx512});
#endif
  return versions;
}

std::vector<float> RandomFloats(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = value(gen);
  return v;
}

// Tap arrays (zero-padded) that end on whole vector pairs and on one whole
// vector, for 8- and 16-float vectors; strides of full-rate and decimating
// filters, those that divide a vector and those that do not; an output count
// that takes every way a version shares its loads, and leaves a remainder.
TEST(FirOutputsTest, EveryVersionGivesTheExactSumsWithinRounding) {
  constexpr double kUnit = 0x1p-24;
  for (const int tapFloats : {2, 14, 16, 30, 34, 48, 62, 66, 4098}) {
    const int floats = (tapFloats + DSP::detail::kFirTapPadding - 1) / DSP::detail::kFirTapPadding *
                       DSP::detail::kFirTapPadding;
    for (const int64_t stride : {2, 4, 6, 8, 16, 32}) {
      constexpr int64_t kCount = 150;
      // Each tap twice, as the filter lays them out, then the zeros.
      std::vector<float> taps(static_cast<size_t>(floats), 0.0f);
      const std::vector<float> tapValues =
          RandomFloats(static_cast<size_t>(tapFloats / 2), 1u + static_cast<unsigned>(tapFloats));
      for (int k = 0; k < tapFloats / 2; ++k) taps[2 * k] = taps[2 * k + 1] = tapValues[k];
      const std::vector<float> window = RandomFloats(
          static_cast<size_t>(floats + stride * (kCount - 1) + DSP::detail::kFirWindowSlack), 7u);
      for (const FirKernelVersion& version : FirKernelVersions()) {
        SCOPED_TRACE(testing::Message() << version.name << ", " << floats << " floats, stride " << stride);
        std::vector<Cplx32f> grouped(kCount);
        version.run(taps.data(), tapFloats, window.data(), stride, kCount, grouped.data());
        for (int64_t m = 0; m < kCount; ++m) {
          Cplx32f alone;
          version.run(taps.data(), tapFloats, window.data() + m * stride, stride, 1, &alone);
          ASSERT_EQ(alone.re, grouped[m].re) << m;
          ASSERT_EQ(alone.im, grouped[m].im) << m;
          double exact[2] = {0.0, 0.0};
          double magnitude[2] = {0.0, 0.0};
          for (int j = 0; j < floats; ++j) {
            const double product = double{taps[j]} * window[m * stride + j];
            exact[j & 1] += product;
            magnitude[j & 1] += std::fabs(product);
          }
          // A sum runs over at most one product per tap in a chain.
          const double steps = tapFloats / 2.0 + 8.0;
          EXPECT_NEAR(grouped[m].re, exact[0], steps * kUnit * magnitude[0]) << m;
          EXPECT_NEAR(grouped[m].im, exact[1], steps * kUnit * magnitude[1]) << m;
        }
      }
    }
  }
}

}  // namespace
