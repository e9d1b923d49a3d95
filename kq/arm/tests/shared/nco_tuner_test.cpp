// The single-precision tuner: the tone it applies (negative frequencies
// wrapped), its continuation from one table to the next, and the phase
// reduction.

#include "kq/arm/engines/shared/nco_tuner.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <vector>

namespace {

using kqarm::Complex32;
constexpr double kTunerTwoPi = 2.0 * std::numbers::pi;

// The table as it stands: the tuner applied to a block of ones.
std::vector<Complex32> Table(const kqarm::Tuner& tuner, int n) {
  std::vector<Complex32> ones(n, {1.0f, 0.0f});
  std::vector<Complex32> out(n);
  tuner.Tune(ones.data(), out.data());
  return out;
}

void ExpectTone(const std::vector<Complex32>& table, double cyclesPerSample, double phase, int firstSample) {
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const std::complex<double> expected = std::polar(1.0, phase + kTunerTwoPi * cyclesPerSample * (firstSample + i));
    ASSERT_NEAR(table[i].real(), expected.real(), 2e-4) << i;
    ASSERT_NEAR(table[i].imag(), expected.imag(), 2e-4) << i;
  }
}

// Two tables in a row make one continuous tone; -0.25 and 0.75 cycles per
// sample are the same tone.
TEST(ArmTunerTest, TablesContinueOneToneFromBlockToBlock) {
  const int n = 500;
  const struct {
    float frequency, phase;
  } cases[] = {{-0.25f, 0.0f}, {0.75f, 0.0f}, {0.1234f, 1.0f}, {-0.0371f, -2.0f}, {0.61f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "frequency " << c.frequency);
    kqarm::Tuner tuner(n, c.frequency, c.phase);
    ExpectTone(Table(tuner, n), c.frequency, c.phase, 0);
    tuner.GenerateTones();
    ExpectTone(Table(tuner, n), c.frequency, c.phase, n);
  }
}

TEST(ArmTunerTest, TuneAppliesTheTableWithoutAdvancingIt) {
  kqarm::Tuner tuner(64, 0.2f, 0.0f);
  std::vector<Complex32> block(64, {0.0f, 2.0f});
  std::vector<Complex32> once(64);
  tuner.Tune(block.data(), once.data());
  tuner.Tune_I(block.data());
  EXPECT_EQ(block, once);
  EXPECT_NEAR(std::arg(once[1]), std::numbers::pi / 2 + kTunerTwoPi * 0.2, 1e-5);
}

TEST(ArmTunerTest, PositivePhaseReducesIntoOneTurn) {
  const kqarm::Tuner tuner(4, 0.0f, 0.0f);
  const struct {
    float in, out;
  } cases[] = {{-7.0f, 5.5663706f}, {7.0f, 0.7168147f}, {13.0f, 0.4336294f}, {3.0f, 3.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(tuner.GetPosPhase(c.in), c.out, 1e-5f) << c.in;
}

}  // namespace
