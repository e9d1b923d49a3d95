#include <gtest/gtest.h>

#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/zr80_frontend.h"
#include "zr/tests/calibration/test_images.h"
#include "zr/tests/frontend/word_reader.h"

namespace zr_test {

using namespace zr;

namespace {

TEST(ZR80Words, CoreBandValue) {
  EXPECT_EQ(ZR80CoreBandValue(2, 0), 0x00642FFBu);
  EXPECT_EQ(ZR80CoreBandValue(0, 255), 0x0061200Bu);
}

TEST(ZR80Words, FixedSequenceLengths) {
  ZR80ConfigLO lo;
  uint32_t w[64];
  EXPECT_EQ(lo.InitLO(w), 39);
  EXPECT_EQ(w[0], 0x04010110u);
  EXPECT_EQ(w[38], 0x1BCu);
  EXPECT_EQ(lo.SetCalLOStep(w, 600), 24);
  // Core 2, band 88 of the calibration step, behind the 4355 divider word.
  EXPECT_EQ(WritesTo({w, 24}, 0x140).back(),
            (std::vector<uint32_t>{0x1520E3F6, 0x1000, 0x20C00FBA, ZR80CoreBandValue(2, 88), 0x60C00FBA}));
  EXPECT_EQ(WritesTo({w, 24}, 0x100).back(), (std::vector<uint32_t>{0x61AB1999, 0x61A99999, 0x61A7999A}));
}

TEST(ZR80Words, SetFreqRangeAndOffsetLoop) {
  ZR80ConfigLO lo;
  uint32_t w[64];
  const ZR80LOTLConfig config{1, 20, 5, 3};
  EXPECT_EQ(lo.SetFreq(w, 3099.9, config), 0);
  EXPECT_EQ(lo.SetFreq(w, 6200.1, config), 0);
  ASSERT_EQ(lo.SetFreq(w, 3300.0, config), 45);
  const std::span<const uint32_t> words(w, 45);
  EXPECT_EQ(LastValue(words, 0x131), 0x1018u + 3);  // N = 3: 3300 / 3 is 100 MHz above 1000
  EXPECT_EQ(WritesTo(words, 0x140).front()[1], ZR80CoreBandValue(1, 20));
  EXPECT_EQ(LastValue(words, 0x141), 0x1500E3F6u);  // no VCO doubling at 3300
  // Offset 100 with reference divider 3 gives a 150 MHz DDS; 1100 is above
  // the reference and the DDS above the offset, so the polarity bit is 0.
  EXPECT_EQ(WritesTo(words, 0x100).back(),
            (std::vector<uint32_t>{0x61AB2666, 0x61A96666, 0x61A76666}));
  EXPECT_EQ(WritesTo(words, 0x120)[2], (std::vector<uint32_t>{5u * 0x48000u | 0x4022u}));
  EXPECT_EQ(LastValue(words, 0x02C), 102u);  // 150 MHz x 512 / (3 x 250), rounded
}

TEST(ZR80Words, DDSRoundingCarriesIntoUpperWord) {
  ZR80ConfigLO lo;
  uint32_t w[8];
  // Tuning word 6 x 2^24 - 0.4: the rounded lower part reaches 2^24.
  const double mhz = (6.0 * 16777216.0 - 0.4) / 281474976710.656;
  ASSERT_EQ(lo.TuneDDS(w, mhz, true), 6);
  EXPECT_EQ(w[1], 0x61AB0000u);
  EXPECT_EQ(w[2], 0x61A90600u);
  EXPECT_EQ(w[3], 0x61A70000u);
  EXPECT_EQ(w[5], 594u);
  EXPECT_EQ(lo.TuneDDS(w, mhz, false), 5);
  EXPECT_EQ(w[4], 396u);
}

TEST(ZR80LOHelper, CoreBandLookupAndLOConfig) {
  Corrections corrections;
  auto b = FlatZR80();
  b.ChargePump(7, 640, 9);
  const auto image = ToImage<ZR80CalData>(b);
  corrections.ManualLoadCorrections(image.get());
  corrections.UpdateTempState(33.0f);  // index 7
  ZR80ConfigLOHelper helper;
  helper.LoadLOTablesFromCal(image.get());
  // Fixture bands: 3300 + 825 core + 3.2 band MHz. Below 3300 MHz the VCO
  // runs at twice the output.
  ZR80LOTLConfig c = helper.GetLOConfig(640, 3200.0, corrections);
  EXPECT_EQ(c.core, 3);
  EXPECT_EQ(c.band, 195);  // 6400 lies nearest 5775 + 195 x 3.2
  EXPECT_EQ(c.chargePump, 9);
  EXPECT_EQ(c.refDivider, 4);
  c = helper.GetLOConfig(640, 3300.0, corrections);
  EXPECT_EQ(c.core, 0);
  EXPECT_EQ(c.band, 0);

  struct Divider {
    int loIndex;
    int expected;
  };
  for (const Divider& d : {Divider{0, 3}, Divider{35, 4}, Divider{2500, 3}, Divider{2623, 4},
                           Divider{2624, 4}, Divider{2655, 4}, Divider{-5, 3}}) {
    EXPECT_EQ(helper.GetLOConfig(d.loIndex, 4000.0, corrections).refDivider, d.expected) << d.loIndex;
  }

  // Other temperature tables drift by the per-core rate: core 0 band 0 moves
  // 2.25 MHz per index, so at index 0 it lies 7 x 2.25 MHz higher.
  uint8_t core = 9, band = 9;
  helper.GetCoreBandFromLOFreq(3315.75f, 0, core, band);
  EXPECT_EQ(core, 0);
  EXPECT_EQ(band, 0);
  helper.GetCoreBandFromLOFreq(3315.75f, 7, core, band);
  EXPECT_EQ(band, 5);
  helper.GetCoreBandFromLOFreq(3301.7f, 7, core, band);  // 1.5 MHz from band 1, 1.7 from band 0
  EXPECT_EQ(band, 1);
  helper.GetCoreBandFromLOFreq(3301.5f, 7, core, band);
  EXPECT_EQ(band, 0);
}

TEST(ZR80RF, WorkedExamples) {
  struct Case {
    double lo, rf;
    uint32_t band, ifPath;
    double multiplier;
    int words;
  };
  const Case cases[] = {
      {5e9, 100e6, 0, 0, 1.0, 6},            // baseband, U = 7
      {1.0e9, 1.0e9, 1, 0, 0.25, 6},         // s = 1 GHz: divide by 4
      {13e9, 13e9, 3, 0, 4.0, 6},            // x4 multiplier, s = 3.25 GHz
      {11e9, 11e9, 2, 0, 2.0, 6},            // band 2 up to 11 GHz
      {6.3e9, 6.3e9, 2, 0, 2.0, 6},          // band 2 above 6.2 GHz
      {6.2e9, 6.2e9, 1, 0, 1.0, 6},          // low band up to 6.2 GHz
      {5e9, 150e6, 0, 0, 1.0, 6},            // baseband up to 150 MHz RF
      {5e9, 151e6, 1, 0, 0.5, 6},            // low IF: double LO
      {195.3125e6, 156.25e6, 1, 2, 1.0 / 16, 7},  // double LO, / 8: settle wait
      {100e6, 50e6, 0, 1, 1.0 / 6, 7},             // baseband, / 6: settle wait
  };
  for (const Case& c : cases) {
    ZR80ConfigRF rf;
    uint32_t w[ZR80ConfigRF::kMaxWords];
    EXPECT_EQ(rf.Configure(w, c.lo, c.rf, 0), c.words) << c.lo;
    EXPECT_EQ(rf.band, c.band) << c.lo;
    EXPECT_EQ(rf.ifPath, c.ifPath) << c.lo;
    EXPECT_DOUBLE_EQ(rf.loMultiplier, c.multiplier) << c.lo;
  }
  ZR80ConfigRF rf;
  uint32_t w[ZR80ConfigRF::kMaxWords];
  rf.Configure(w, 13e9, 13e9, 0);
  EXPECT_EQ(w[4] & 0x70000u, 0x50000u);
}

}  // namespace

}  // namespace zr_test
