// The NCO tuner: a tone shifted by the set frequency, continuous from block to
// block, and the phase reduction.

#include "kq/engines/shared/nco_tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using Complex = std::complex<double>;
// Compares kq::Tuner with tones computed directly by std::polar. A tuner multiplies a block by its
// current oscillator segment, either into a second buffer with Tune or in place with Tune_I.
// GenerateTones then moves the segment on by one block, so it has to run once after each tuned
// block.
constexpr double kTunerTwoPi = 2.0 * std::numbers::pi;

std::vector<Ipp64fc> TunerTone(double freq, int first, int count) {
  std::vector<Ipp64fc> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Complex c = std::polar(1.0, kTunerTwoPi * freq * (first + i));
    v[i] = {c.real(), c.imag()};
  }
  return v;
}

TEST(TunerTest, BlocksAreShiftedByTheSetFrequencyWithContinuousPhase) {
  // A negative frequency is kept as freq + 1: the same tone.
  const int length = 1000;
  kq::Tuner tuner(length, -0.25, 0.0);
  std::vector<Ipp64fc> out(length);
  for (int block = 0; block < 3; ++block) {
    const std::vector<Ipp64fc> in = TunerTone(0.1, block * length, length);
    // Block 1 takes the two-buffer form and blocks 0 and 2 the in-place one, so both must use the
    // same running phase.
    if (block == 1) {
      tuner.Tune(in.data(), out.data());
    } else {
      out = in;
      tuner.Tune_I(out.data());
    }
    tuner.GenerateTones();
    for (int i = 0; i < length; ++i) {
      // The index counts from the start of the stream, so an oscillator restarted at the wrong
      // phase would show at sample 1000 or 2000.
      const Complex expected = std::polar(1.0, kTunerTwoPi * (0.1 - 0.25) * (block * length + i));
      ASSERT_NEAR(std::abs(Complex(out[i].re, out[i].im) - expected), 0.0, 1e-9)
          << "block " << block << " sample " << i;
    }
  }
}

TEST(TunerTest, WithoutGenerateTonesTheSameSegmentIsAppliedAgain) {
  kq::Tuner tuner(64, 0.1, 0.5);
  std::vector<Ipp64fc> first(64, Ipp64fc{1.0, 0.0}), second(64, Ipp64fc{1.0, 0.0});
  tuner.Tune_I(first.data());
  tuner.Tune_I(second.data());
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(first[i].re, second[i].re);
    EXPECT_EQ(first[i].im, second[i].im);
  }
  EXPECT_NEAR(first[0].re, std::cos(0.5), 1e-12);  // starts at the given phase
}

TEST(TunerTest, GetPosPhaseReducesByWholeTurns) {
  kq::Tuner tuner(4, 0.0, 0.0);
  const struct {
    double in, out;
  } cases[] = {
      {-7.0, 5.5663706143591725},
      {13.0, 0.43362938564082754},
      {kTunerTwoPi, kTunerTwoPi},  // 2 pi itself stays
      {0.0, 0.0},
      {1.0, 1.0},
  };
  // Both outer cases need two turns: -7 + 4 pi = 5.566 and 13 - 4 pi = 0.4336.
  for (const auto& c : cases) {
    EXPECT_NEAR(tuner.GetPosPhase(c.in), c.out, 1e-15) << c.in;
  }
}

}  // namespace
