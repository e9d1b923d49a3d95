// The KQ30 corrections against a block with known tables (cal_image_builder.h):
// the unit set-up at Initialize, IF-clip lookups per band and over
// temperature, the broadband amplitude, and the choices that follow.

#include "kq/core/calibration/corrections30.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/calibration/scripted_link.h"

namespace kq_test {
namespace {

using namespace kq;


// Holds what a Corrections30 is built from: a generated block, an EEPROM image of zeros and a link
// that records the commands sent to it. A test calls Model() first, then changes the public
// temperature field and makes its lookups.
class KQ30CorrectionsTest : public ::testing::Test {
 protected:
  // Rebuilds the block and replaces the model, so a reference from an earlier call dangles after
  // the next one. The row picks where the fixture puts the crossover: row 0 gives 8245 MHz, row 10
  // gives 8345 MHz, and -1 leaves none to find.
  Corrections30& Model(int crossoverRow = 0) {
    block_ = BuildKQ30Block(crossoverRow);
    model_ = std::make_unique<Corrections30>(block_.data(), eeprom_.data(), 4);
    EXPECT_EQ(model_->Initialize(link_), kqNoError);
    model_->temperature = 30;  // blocks 6 and 7, weight 0
    return *model_;
  }

  std::vector<uint8_t> block_;
  std::vector<uint8_t> eeprom_ = std::vector<uint8_t>(4096, 0);
  ScriptedLink link_;
  // Built from raw pointers into block_ and eeprom_; declared after them, it is destroyed before
  // their storage goes.
  std::unique_ptr<Corrections30> model_;
};

TEST_F(KQ30CorrectionsTest, InitializeSetsTheUnitUpFromTheBlock) {
  struct Case {
    int crossoverRow;
    bool locked;
    // For 8245 MHz: 8245 / 12.8 = 644.14, rounded to 644, and 644 x 64 = 41216. The rounding comes
    // before the factor 64, so the band edge moves to 8243.2 MHz.
    int code;             // 64 x the crossover in 12.8 MHz steps, rounded
    double bandThreeEnd;  // Hz: code x 200 kHz
    double ratio;
  };
  constexpr Case kCases[] = {
      {0, false, 41216, 8243.2e6, 1.0 - 2000 * 1e-9},   // crossover at 8245 MHz
      {10, false, 41728, 8345.6e6, 1.0 - 2000 * 1e-9},  // 8345 MHz
      {-1, true, 42496, 8499.2e6, 1.0},                 // none found: 8505 MHz; locked reference
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.crossoverRow);
    // A fresh link empties the recorded commands, so each case can expect exactly one OCXO value
    // and one crossover code. The lock state has to be set before Model(), which runs Initialize.
    link_ = ScriptedLink{};
    link_.timebaseLocked = c.locked;
    Corrections30& model = Model(c.crossoverRow);
    EXPECT_EQ(link_.ocxoValues, std::vector<uint16_t>{0x1234});
    EXPECT_EQ(link_.crossoverCodes, std::vector<int>{c.code});
    EXPECT_EQ(model.CrossoverCode(), c.code);
    EXPECT_EQ(model.GetBand(c.bandThreeEnd - 1.0), 3);
    EXPECT_EQ(model.GetBand(c.bandThreeEnd), 4);
    EXPECT_DOUBLE_EQ(model.timebaseRatio, c.ratio);
    // Initialize works from the images it was handed and requests neither an EEPROM read nor a
    // flash dump.
    EXPECT_EQ(link_.UnitReads(), 0);
  }
}

TEST_F(KQ30CorrectionsTest, BandOfAFrequency) {
  struct Case {
    double freq;
    int band;
  };
  // An edge belongs to the band above it: 4006.3 MHz is still band 1, 4006.4 MHz (313 x 12.8) is
  // band 2.
  constexpr Case kCases[] = {{100e3, 0},    {149.99e6, 0}, {150e6, 1},
                             {4006.3e6, 1}, {4006.4e6, 2}, {6502.4e6, 3},
                             {9753.5e6, 4}, {9753.6e6, 5}, {13e9, 5}};
  Corrections30& model = Model();
  for (const Case& c : kCases) EXPECT_EQ(model.GetBand(c.freq), c.band) << c.freq;
}

struct KQ30LookupCase {
  const char* what;
  double freq;
  int atten;
  int gain;
  IFFreqType ifType;
  double ifOffset;
  // -1 lets the frequency decide the band; 0 or higher names it.
  int band;
  // The fixture falls by 0.02 dB per degree at 1 GHz, step 1, gain 1: -19.11 at 30, -19.16 at 32.5
  // and, extrapolated, -18.55 at 2.
  double temperature;
  // The first case adds up as -14.11 from the clip row, -2 for gain 1 and a constant -3, giving
  // -19.11.
  double expected;  // dBm, worked out from the fixture's tables
};

// Temperatures: block t is at 5t degrees C; 30 is block 6 exactly.
constexpr KQ30LookupCase kKQ30Lookups[] = {
    {"band 1 on the grid", 1.0e9, 1, 1, 0, 0, -1, 30, -19.109999657},
    {"band 1 between points", 1.0025e9, 1, 1, 0, 0, -1, 30, -19.112499714},
    {"between two blocks", 1.0e9, 1, 1, 0, 0, -1, 32.5, -19.159999847},
    {"below block 5 uses blocks 4 and 5", 1.0e9, 1, 1, 0, 0, -1, 20, -18.909999847},
    {"far below block 5 extrapolates", 1.0e9, 1, 1, 0, 0, -1, 2, -18.549998484},
    {"above block 9 uses blocks 9 and 10", 1.0e9, 1, 1, 0, 0, -1, 60, -19.710000992},
    {"IF type 0, no attenuation", 1.0e9, 0, 0, 0, 0, -1, 30, -16.109999657},
    {"IF type 1, attenuation 3, gain 2", 1.0e9, 3, 2, 1, 0, -1, 30, -32.11000061},
    {"IF type 1 off the IF centre", 1.0e9, 1, 1, 1, 12500.0, -1, 30, -18.382263522},
    {"band 0 below 375 kHz", 200e3, 2, 1, 0, 0, -1, 30, -18.619999886},
    {"band 0 from 32.5 MHz", 50e6, 2, 1, 0, 0, -1, 30, -19.050000191},
    {"band 2", 5.0e9, 2, 1, 0, 0, -1, 30, -24.270000458},
    {"band 3 up to the crossover", 8.2e9, 2, 1, 0, 0, -1, 30, -29.979999542},
    {"band 4 from the crossover", 9.0e9, 2, 1, 0, 0, -1, 30, -31.039999136},
    {"band 5", 12.0e9, 2, 1, 0, 0, -1, 30, -36.800001272},
    {"band 0 past its last row", 140e6, 1, 1, 0, 0, 0, 30, -18.229999542},
    {"13 GHz computed at 12.98 GHz", 13.0e9, 1, 1, 0, 0, -1, 30, -36.780000815},
};

TEST_F(KQ30CorrectionsTest, CorrectionAtMatchesTheTables) {
  Corrections30& model = Model();
  for (const KQ30LookupCase& c : kKQ30Lookups) {
    SCOPED_TRACE(c.what);
    // Lookups use the temperature current at the call, so one model serves all cases.
    model.temperature = c.temperature;
    EXPECT_NEAR(model.GetCorrectionAt(c.freq, c.atten, c.gain, c.ifType, c.ifOffset, c.band),
                c.expected, 1e-4);
  }
}

TEST_F(KQ30CorrectionsTest, AttenuationOutsideTheColumnsStaysInTheRow) {
  Corrections30& model = Model();
  // Steps 7 and -1 must give exactly what steps 3 and 0 give. Both IF types are tried because
  // their levels differ at the same attenuation step.
  for (IFFreqType ifType : {0, 1}) {
    EXPECT_DOUBLE_EQ(model.GetCorrectionAt(1e9, 7, 1, ifType, 0, -1),
                     model.GetCorrectionAt(1e9, 3, 1, ifType, 0, -1));
    EXPECT_DOUBLE_EQ(model.GetCorrectionAt(1e9, -1, 1, ifType, 0, -1),
                     model.GetCorrectionAt(1e9, 0, 1, ifType, 0, -1));
  }
}

TEST_F(KQ30CorrectionsTest, BroadbandAmplitude) {
  struct Case {
    const char* what;
    double freq;
    int atten;
    // Selects the detector: 10 reads the low-gain one, 15 the high-gain one.
    int gainCode;
    int adc;
    double expected;  // linear
  };
  constexpr Case kCases[] = {
      {"low-gain detector", 1.0e9, 1, 10, 550, 5.370317020e-02},
      {"attenuation against the reference", 1.0e9, 2, 10, 550, 4.265794439e-02},
      {"high-gain detector", 1.0e9, 3, 15, 1225, 2.691534331e+00},
      {"below the first reading", 1.0e9, 1, 10, 30, 1.479108128e-03},
      {"narrow table", 8.4e9, 1, 10, 550, 3.019951190e-02},
      // Past 13.05 GHz the wide table's last two entries extrapolate.
      {"past the wide table", 13.1e9, 1, 10, 550, 8.709638960e-07},
  };
  Corrections30& model = Model();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The tolerance is relative because the results run from about 9e-7 to 2.7; an absolute 1e-4
    // would let the smallest case pass with zero.
    EXPECT_NEAR(model.CalcBBAmp(c.freq, c.atten, c.gainCode, c.adc, false), c.expected,
                1e-4 * c.expected);
  }
}

TEST_F(KQ30CorrectionsTest, BestGainAttenByHeadroom) {
  struct Case {
    double correction, refLevel;
    int atten, gain;
  };
  // Only refLevel - correction matters: -30 with a correction of -5 counts as -25. A bound belongs
  // to the higher step, so -3.5 gives attenuation 2 and -3 gives 3. By 7 the gain has dropped to 0
  // and attenuation is back at 2.
  constexpr Case kCases[] = {{0, -35.5, 0, 2}, {-5, -30, 0, 1}, {0, -13.5, 1, 1}, {0, -3.5, 2, 1},
                             {0, -3, 3, 1},    {0, 7, 2, 0},    {0, 12.9, 2, 0},  {0, 13, 3, 0}};
  Corrections30& model = Model();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.refLevel - c.correction);
    // -7 is no valid step, so an output left unwritten fails the comparison.
    int atten = -7, gain = -7;
    model.GetBestGainAtten(c.correction, c.refLevel, &atten, &gain);
    EXPECT_EQ(atten, c.atten);
    EXPECT_EQ(gain, c.gain);
  }
}

}  // namespace
}  // namespace kq_test
