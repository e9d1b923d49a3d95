// The synthesizer setting chosen for a frequency: the worked cases, the
// order the moduli are tried in, the KQ30 first-LO conversion.

#include "kq/core/transport/adf_tuner.h"

#include <gtest/gtest.h>

#include <vector>

namespace kq_test {
namespace {

using kq::ADF_Tuner;
using kq::ADF_Vals;

constexpr double kAdfTunerIF = 10694444.444;

TEST(ADFTuner, ChoosesTheWorkedSettings) {
  struct Case {
    const char* name;
    double freq;
    bool highSide;
    int excludeMod;
    int INT, FRAC, MOD, d;
    double error;
  };
  const Case cases[] = {
      {"1 GHz high side", 1e9, true, -1, 404, 7, 25, 2, -5555.556},
      {"1 GHz low side", 1e9, false, -1, 395, 18, 25, 2, 5555.556},
      {"915 MHz primary", 915e6, true, -1, 370, 7, 25, 2, -5555.556},
      {"915 MHz without modulus 25", 915e6, true, 25, 370, 8, 29, 2, 4789.27},
      {"2.2 GHz and up is not doubled", 2.3e9, true, -1, 231, 2, 29, 0, 4789.27},
      // VCO 2499.995 MHz: 5 kHz below a multiple of 10 MHz.
      {"just below a multiple of 10 MHz", 2499.995e6 - kAdfTunerIF, true, -1, 250, 0, 2, 0, -5000.0},
      {"just above a multiple of 10 MHz", 2500.004e6 - kAdfTunerIF, true, -1, 250, 0, 2, 0, 4000.0},
  };
  for (const Case& c : cases) {
    ADF_Tuner tuner;
    ADF_Vals vals;
    const double error = tuner.CalcTuneFreq(c.freq, kAdfTunerIF, c.highSide, c.excludeMod, &vals, 0);
    EXPECT_EQ(vals.INT, c.INT) << c.name;
    EXPECT_EQ(vals.FRAC, c.FRAC) << c.name;
    EXPECT_EQ(vals.MOD, c.MOD) << c.name;
    EXPECT_EQ(vals.dividerExp, c.d) << c.name;
    EXPECT_NEAR(error, c.error, 0.01) << c.name;
    EXPECT_DOUBLE_EQ(vals.error, error) << c.name;
    EXPECT_NEAR(vals.tunedFreq, c.freq - c.error, 0.01) << c.name;
  }
  ADF_Tuner tuner;
  tuner.CalcPriTuneFreq(1e9, kAdfTunerIF, true, 0);
  EXPECT_NEAR(tuner.Primary().loFreq, 1010.7e6, 1e-3);
  EXPECT_NEAR(tuner.Primary().tunedFreq, 1000005555.556, 1e-3);
}

TEST(ADFTuner, SecondarySettingAvoidsThePrimaryModulus) {
  ADF_Tuner tuner;
  tuner.CalcPriTuneFreq(915e6, kAdfTunerIF, true, 1);
  const double error = tuner.CalcSecTuneFreq(915e6, kAdfTunerIF, true, 1);
  EXPECT_EQ(tuner.Primary().MOD, 25);
  EXPECT_EQ(tuner.Secondary().MOD, 29);
  EXPECT_NEAR(error, 4789.27, 0.01);
}

TEST(ADFTuner, TriesTheModuliWithFewestSpursFirst) {
  ADF_Tuner tuner;
  const auto& moduli = tuner.Moduli();
  const std::vector<int> head = {2, 5, 7, 4, 3, 11, 13, 8, 17, 19, 10, 23,
                                 25, 9, 14, 29, 31, 16, 35, 6, 37, 20, 41, 43};
  const std::vector<int> tail = {966, 972, 978, 984, 990, 996};
  EXPECT_EQ(std::vector<int>(moduli.begin(), moduli.begin() + head.size()), head);
  EXPECT_EQ(std::vector<int>(moduli.end() - tail.size(), moduli.end()), tail);
}

TEST(ADFTuner, KQ30TunesTheFirstIFOfItsUpperBands) {
  ADF_Tuner tuner;
  tuner.SetKQ30(true);
  // Band 4: 9 GHz above the 7.80 GHz first LO (path 0) gives 1.2 GHz; the
  // secondary setting uses 7.84 GHz (path 1).
  tuner.CalcPriTuneFreq(9e9, kAdfTunerIF, false, 4);
  EXPECT_EQ(tuner.Primary().firstLOPath, 0);
  EXPECT_NEAR(tuner.Primary().tunedFreq + tuner.Primary().error, 1.2e9, 1e-3);
  tuner.CalcSecTuneFreq(9e9, kAdfTunerIF, false, 4);
  EXPECT_EQ(tuner.Secondary().firstLOPath, 1);
  EXPECT_NEAR(tuner.Secondary().tunedFreq + tuner.Secondary().error, 1.16e9, 1e-3);
  // Band 3: 8.80 GHz (path 3) minus the input, an inverted conversion.
  tuner.CalcPriTuneFreq(6e9, kAdfTunerIF, true, 3);
  EXPECT_EQ(tuner.Primary().firstLOPath, 3);
  EXPECT_NEAR(tuner.Primary().tunedFreq + tuner.Primary().error, 2.8e9, 1e-3);
  EXPECT_TRUE(ADF_Tuner::IsFlipped(3));
  EXPECT_FALSE(ADF_Tuner::IsFlipped(4));
  // A KQ10 never goes through a first LO, whatever the band says.
  ADF_Tuner kq10;
  kq10.CalcPriTuneFreq(3e9, kAdfTunerIF, true, 4);
  EXPECT_NEAR(kq10.Primary().tunedFreq + kq10.Primary().error, 3e9, 1e-3);
}

TEST(ADFTuner, ATargetBelowALowSideIFEndsWithoutASetting) {
  ADF_Tuner tuner;
  ADF_Vals vals;
  // target - IF is negative: no number of doublings reaches the VCO range.
  tuner.CalcTuneFreq(1e6, kAdfTunerIF, false, -1, &vals, 0);
  EXPECT_EQ(vals.dividerExp, 0);
}

}  // namespace
}  // namespace kq_test
