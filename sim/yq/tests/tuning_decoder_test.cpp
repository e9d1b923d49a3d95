#include "sim/yq/tuning_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Words = std::vector<uint32_t>;

// A tuning block written by hand from the register layouts: front-end word,
// synthesizer registers (N, fraction, divider code, divider path, core,
// calibration start values) and the channel word.
Words Block(uint32_t frontEnd, uint32_t n, uint32_t fraction, uint32_t dividerCode, uint32_t divPath,
            uint32_t coreSelect, uint32_t channel) {
  return {0x24000011,       frontEnd,          0x204E0001 + 2 * 100, coreSelect, 0x20110000 + 250,
          0x202C32A3,       0x202B0000 | fraction, 0x20240000 | n, 0x10000100, 0,
          0,                0,                 divPath,           0x204B0800 | dividerCode << 6,
          0x2000251C,       0x2A000000 | channel};
}

TEST(YqTuningDecoder, MixerBandsCentreTheStreamOnLOMinusIF) {
  struct Case {
    const char* name;
    Words words;
    int band;
    double lo, tuned;
    int divider;
    bool inCore;
  };
  const Case cases[] = {
      // Band 10, attenuation code 10: VCO 80 x 122.88 MHz = 9.8304 GHz (core 3), divider 4.
      {"band 10", Block(0x2C68648A, 80, 0, 1, 0x201F43EC, 0x2014D848, 24), 10, 2457.6e6, 2434.56e6, 4, true},
      // Band 4 halves the synthesizer: VCO 8355.84 MHz / 8 / 2.
      {"band 4", Block(0x2CA88AA0, 68, 0, 3, 0x201F43EC, 0x2014C848, 24), 4, 522.24e6, 499.2e6, 8, true},
      // Divider code 0 with the divider-by-two path off: the VCO itself (band
      // 12); VCO 81.5 x 122.88 MHz = 10014.72 MHz, channel 25.
      {"divider 1", Block(0x2C3C11E0, 81, 64, 0, 0x201F43EC, 0x2014D848, 25), 12, 10014.72e6, 9990.72e6, 1, true},
      {"divider 2", Block(0x2C3C09E0, 81, 64, 0, 0x201F03EC, 0x2014D848, 25), 11, 5007.36e6, 4983.36e6, 2, true},
      // Core 5 selected for a VCO in core 3's range.
      {"wrong core", Block(0x2C68648A, 80, 0, 1, 0x201F43EC, 0x2014E848, 24), 10, 2457.6e6, 2434.56e6, 4, false},
  };
  for (const Case& c : cases) {
    const sim::yq::DecodedTuning d = sim::yq::DecodeTuning(c.words);
    ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
    EXPECT_EQ(d.band, c.band) << c.name;
    EXPECT_EQ(d.divider, c.divider) << c.name;
    EXPECT_NEAR(d.loHz, c.lo, 1e-3) << c.name;
    EXPECT_NEAR(d.tunedHz, c.tuned, 1e-3) << c.name;
    EXPECT_FALSE(d.mirrored) << c.name;
    EXPECT_EQ(d.vcoInCoreRange, c.inCore) << c.name;
    EXPECT_EQ(d.gain, 0x11) << c.name;
    EXPECT_EQ(d.capCode, 100) << c.name;
    EXPECT_EQ(d.dacCode, 250) << c.name;
  }
}

TEST(YqTuningDecoder, DirectPathTakesTheChannelInsideTheBand) {
  // VCO 64 x 122.88 MHz / 128 = 61.44 MHz, band 0.
  const Words sweepStep1 = Block(0x2CA803C0, 64, 0, 12, 0x201F43EC, 0x2014C848, 24);
  sim::yq::DecodedTuning d = sim::yq::DecodeTuning(sweepStep1);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.band, 0);
  EXPECT_NEAR(d.loHz, 61.44e6, 1e-3);
  EXPECT_NEAR(d.tunedHz, 23.04e6, 1e-3);  // 122.88 - 23.04 lies outside the band: mirrored
  EXPECT_TRUE(d.mirrored);

  d = sim::yq::DecodeTuning(Block(0x2CA803C0, 64, 0, 12, 0x201F43EC, 0x2014C848, 118));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.tunedHz, 9.6e6, 1e-3);
  EXPECT_FALSE(d.mirrored);

  EXPECT_FALSE(sim::yq::DecodeTuning(Block(0x2CA803C0, 64, 0, 12, 0x201F43EC, 0x2014C848, 60)).ok);
}

TEST(YqTuningDecoder, RegistersKeepTheirLastValue) {
  sim::yq::FrontEndState state;
  state.Apply(Block(0x2C68648A, 80, 0, 1, 0x201F43EC, 0x2014D848, 24));
  state.Apply(0x20240051);  // N = 81 only
  const sim::yq::DecodedTuning d = state.Decode();
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.vcoHz, 81 * 122.88e6, 1e-3);
  EXPECT_EQ(state.SynthRegister(0x24), 0x51);
  EXPECT_EQ(state.SynthRegister(0x30), -1);
}

TEST(YqTuningDecoder, RefusesWhatSelectsNoTuning) {
  Words noChannel = Block(0x2C68648A, 80, 0, 1, 0x201F43EC, 0x2014D848, 24);
  noChannel.pop_back();
  Words noSynth = {0x2C68648A, 0x2A000018};
  const Words standbyFrontEnd = Block(0x2C00035F, 80, 0, 1, 0x201F43EC, 0x2014D848, 24);
  const Words undefinedDivider = Block(0x2C68648A, 80, 0, 10, 0x201F43EC, 0x2014D848, 24);
  for (const Words& words : {Words{}, noChannel, noSynth, standbyFrontEnd, undefinedDivider}) {
    const sim::yq::DecodedTuning d = sim::yq::DecodeTuning(words);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.error.empty());
  }
}

}  // namespace
