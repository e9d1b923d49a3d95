// The fast filters on their own: a tone at the band centre comes out at 0 Hz
// with half its real amplitude, whichever way the spectrum is rotated.

#include "wz/engines/iq/fast_fir_32f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "tone_measure.h"
#include "wz/engines/iq/tuner_32fc.h"

namespace wz_test {
using namespace wz;
namespace {

struct RotationCase {
  const char* name;
  int d;
  double centre;   // normalised to 80 MHz
  double offset;   // tone offset from the centre, cycles per input sample
};

class FastFirRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(FastFirRotation, CentreToneComesOutAtItsOffset) {
  const RotationCase& c = GetParam();
  FastFIR_32f filter(c.d, c.centre, 0.02, true);
  const double amplitude = 0.5;
  const double f = c.centre + c.offset;
  std::vector<float> in(FastFIR_32f::kInputPerCall);
  std::vector<Cplx32f> out(static_cast<size_t>(filter.OutputPerCall()));
  ToneFit fit;
  for (int call = 0; call < 3; ++call) {
    for (size_t n = 0; n < in.size(); ++n) {
      // The position in the whole stream, so the cosine's phase runs on from one call to the next
      // without a jump.
      const double k = static_cast<double>(n + static_cast<size_t>(call) * in.size());
      in[n] = static_cast<float>(amplitude * std::cos(2 * std::numbers::pi * f * k));
    }
    filter.Filter(in.data(), out.data());
    // Past the filter's start, and continuous across the call boundary.
    if (call == 2) fit = FitTone(out);
  }
  // Decimation by 2 << d multiplies the cycles per sample: with d = 2, 0.001 becomes 0.008. The
  // sign matters too, as a mirrored spectrum would turn -0.008 into 0.008.
  const double expected = c.offset * (2 << c.d);
  EXPECT_NEAR(fit.cyclesPerSample, expected, 1e-4);
  // A real cosine is two complex tones of half its amplitude, at +f and -f, and the filter keeps
  // one: 0.5 gives 0.25. The 0.2 dB allowed is about 2.3 %.
  EXPECT_NEAR(20 * std::log10(fit.amplitude / (amplitude / 2)), 0.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, FastFirRotation,
    ::testing::Values(RotationCase{"none_needed", 2, 0.25, 0.001},
                      RotationCase{"up_from_low_band", 2, 0.1, 0.001},
                      RotationCase{"down_from_high_band", 2, 0.4, -0.001},
                      RotationCase{"down_with_second_stage", 5, 0.37, 0.0005}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FastFir, ShortCorrectionVectorLeavesTheFilterAlone) {
  FastFIR_32f plain(3, 0.25, 0.02, false);
  FastFIR_32f corrected(3, 0.25, 0.02, false);
  corrected.AddCorrections(std::vector<double>(2047, 2.0));
  std::vector<float> in(FastFIR_32f::kInputPerCall);
  for (size_t n = 0; n < in.size(); ++n) in[n] = static_cast<float>(0.3 * std::cos(0.501 * std::numbers::pi * n));
  std::vector<Cplx32f> a(static_cast<size_t>(plain.OutputPerCall()));
  std::vector<Cplx32f> b(a.size());
  plain.Filter(in.data(), a.data());
  corrected.Filter(in.data(), b.data());
  EXPECT_DOUBLE_EQ(Rms(a), Rms(b));

  // A new filter starts from the same state as the plain one did, so the start-up part scales too
  // and the ratio stays 2.
  FastFIR_32f doubled(3, 0.25, 0.02, false);
  doubled.AddCorrections(std::vector<double>(2048, 2.0));
  doubled.Filter(in.data(), b.data());
  EXPECT_NEAR(Rms(b) / Rms(a), 2.0, 1e-4);
}

// One whole cycle per sample turns each sample by a multiple of 360 degrees, so 1.0 and -1.0 must
// act like 0.0.
TEST(Tuner, WholeCycleOrNoneIsNoShift) {
  for (double f : {0.0, 1.0, -1.0}) {
    Tuner_32fc tuner(f, 64);
    std::vector<Cplx32f> s(64, Cplx32f{0.5f, -0.25f});
    tuner.Apply(s.data());
    for (const Cplx32f& x : s) {
      EXPECT_FLOAT_EQ(x.re, 0.5f);
      EXPECT_FLOAT_EQ(x.im, -0.25f);
    }
  }
}

}  // namespace
}  // namespace wz_test
