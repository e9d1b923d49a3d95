// The KQ10 corrections against images with known tables (cal_image_builder.h):
// lookups on and between grid points, over temperature, with and without the
// preamplifier, and the choices that follow from them.

#include "kq/core/calibration/corrections10.h"

#include <gtest/gtest.h>

#include <vector>

#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/calibration/scripted_link.h"

namespace kq_test {
namespace {

using namespace kq;


class KQ10CorrectionsTest : public ::testing::Test {
 protected:
  Corrections10& Model(int type) {
    model_ = std::make_unique<Corrections10>(block_.data(), eeprom_.data(), type);
    EXPECT_EQ(model_->Initialize(link_), kqNoError);
    return *model_;
  }

  std::vector<uint8_t> eeprom_ = BuildKQ10Eeprom();
  std::vector<uint8_t> block_ = BuildKQ10Block();
  ScriptedLink link_;
  std::unique_ptr<Corrections10> model_;
};

struct KQ10LookupCase {
  const char* what;
  int type;
  double freq;
  int atten;
  int gain;
  IFFreqType ifType;
  double ifOffset;
  int band;
  double temperature;
  bool preamp;
  double expected;  // dBm, worked out from the fixture's tables
};

constexpr KQ10LookupCase kKQ10Lookups[] = {
    // Block 6 (28 degrees C) is the reference: no temperature term there.
    {"low band, on the grid", 2, 10e6, 1, 0, 0, 0, -1, 28, false, 13.00875},
    {"low band, between points", 2, 10.25e6, 1, 0, 0, 0, -1, 28, false, 13.0165625},
    {"high band, on the grid", 2, 1.0e9, 2, 2, 0, 0, -1, 28, false, -15.4025},
    {"high band, between points", 2, 1.0025e9, 2, 2, 0, 0, -1, 28, false, -15.376875},
    {"at a block temperature", 2, 10e6, 1, 1, 0, 0, -1, 34, false, -10.73125},
    {"between two blocks", 2, 10e6, 1, 1, 0, 0, -1, 35.5, false, -10.80625},
    {"below block 0 extrapolates", 2, 10e6, 3, 1, 0, 0, -1, 5, false, 1.610416666667},
    {"above block 12 extrapolates", 2, 1.0e9, 3, 1, 0, 0, -1, 50, false, 4.533333333333},
    {"IF type 1 between IF points", 2, 10e6, 0, 0, 1, 2500.0, -1, 31, false, 7.232101945976},
    {"IF type 1 high band", 2, 1.0e9, 0, 0, 1, -125000.0, -1, 31, false, 16.390412590557},
    {"IF offset past the table", 2, 10e6, 0, 0, 1, 200000.0, -1, 28, false, 4.46854995664},
    {"preamplifier from 1 MHz", 2, 10e6, 1, 0, 0, 0, -1, 31, true, 10.83875},
    {"preamplifier shape below 1 MHz", 2, 0.5e6, 1, 0, 0, 0, -1, 28, true, 11.211875},
    {"preamplifier square law below 300 kHz", 2, 0.2e6, 1, 0, 0, 0, -1, 28, true, 12.586583044983},
    {"preamplifier high band", 2, 1.0e9, 1, 0, 0, 0, -1, 28, true, 17.415},
    {"low band forced above 150 MHz", 2, 200e6, 0, 1, 0, 0, 0, 28, false, -9.55625},
    {"149.5 MHz in the low band", 2, 149.5e6, 0, 1, 0, 0, -1, 28, false, -11.134375},
    {"high band forced below 150 MHz", 2, 100e6, 0, 1, 0, 0, 1, 28, false, -17.3125},
    // Type 1: no preamplifier, fixed constants, no block.
    {"type 1 low band", 1, 10e6, 1, 0, 0, 0, -1, 28, true, 4.09875},
    {"type 1 high band, IF type 1", 1, 1.0e9, 2, 2, 1, 5000.0, -1, 28, true, -12.157239243075},
};

TEST_F(KQ10CorrectionsTest, CorrectionAtMatchesTheTables) {
  for (const KQ10LookupCase& c : kKQ10Lookups) {
    SCOPED_TRACE(c.what);
    Corrections10& model = Model(c.type);
    model.temperature = c.temperature;
    model.preamp = c.preamp;
    EXPECT_NEAR(model.GetCorrectionAt(c.freq, c.atten, c.gain, c.ifType, c.ifOffset, c.band),
                c.expected, 1e-9);
  }
}

TEST_F(KQ10CorrectionsTest, TypeOneIgnoresAndClearsThePreamplifier) {
  Corrections10& model = Model(1);
  model.preamp = false;
  const double without = model.GetCorrectionAt(1.0e9, 1, 0, 0, 0, -1);
  model.preamp = true;
  EXPECT_DOUBLE_EQ(model.GetCorrectionAt(1.0e9, 1, 0, 0, 0, -1), without);
  EXPECT_FALSE(model.preamp);
}

TEST_F(KQ10CorrectionsTest, TypeOneNeedsNoBlock) {
  block_.assign(block_.size(), 0xFF);  // no temperatures, no tables: must not be read
  Corrections10& model = Model(1);
  model.temperature = 40;
  EXPECT_NEAR(model.GetCorrectionAt(10e6, 1, 0, 0, 0, -1), 4.09875, 1e-9);
}

TEST_F(KQ10CorrectionsTest, AttenuationOutsideTheTablesStaysInTheImage) {
  // The image ends right after the high-band preamplifier table; an index
  // past the four steps must neither read beyond it nor leave the tables.
  Corrections10& model = Model(2);
  model.temperature = 28;
  EXPECT_DOUBLE_EQ(model.GetCorrectionAt(10e6, 9, 0, 0, 0, -1),
                   model.GetCorrectionAt(10e6, 3, 0, 0, 0, -1));
  EXPECT_DOUBLE_EQ(model.GetCorrectionAt(1e9, -1, 0, 0, 0, -1),
                   model.GetCorrectionAt(1e9, 0, 0, 0, 0, -1));
}

TEST_F(KQ10CorrectionsTest, BandAndTimebase) {
  Corrections10& model = Model(2);
  EXPECT_EQ(model.GetBand(149.999999e6), 0);
  EXPECT_EQ(model.GetBand(150e6), 1);
  EXPECT_DOUBLE_EQ(model.timebaseRatio, 1.0 + 5000 * 1e-9);
  EXPECT_EQ(link_.UnitReads() + link_.ocxoValues.size() + link_.crossoverCodes.size(), 0u);
}

TEST_F(KQ10CorrectionsTest, BestGainAttenByHeadroom) {
  struct Case {
    double correction, refLevel;
    int atten, gain;
  };
  // Headroom x = ref + 3 - correction; each bound belongs to the row above it.
  constexpr Case kCases[] = {{0, -26, 0, 2},  {0, -25, 1, 2},  {-10, -30, 2, 2}, {0, -15, 1, 1},
                             {0, -8.5, 1, 1}, {0, -3.5, 2, 1}, {0, -3, 3, 1},    {0, 2, 2, 0},
                             {0, 7.99, 2, 0}, {0, 8, 3, 0},    {-50, 20, 3, 0}};
  Corrections10& model = Model(2);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.refLevel - c.correction);
    int atten = -7, gain = -7;
    model.GetBestGainAtten(c.correction, c.refLevel, &atten, &gain);
    EXPECT_EQ(atten, c.atten);
    EXPECT_EQ(gain, c.gain);
  }
}

}  // namespace
}  // namespace kq_test
