// ZR90 front-end words: the translation loop's values, band and sub-band
// boundaries, the switch lookups, the word counts, the settle waits, the
// power-supply request, the fixed sequences, the DAC words held within
// their fields, the manual preselector sub-bands, and the 1014 imbalance
// words of bands 5 and 6 and of the IF output with non-zero calibration.

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/zr90_frontend.h"
#include "zr/core/frontend/zr90_lookups.h"
#include "zr/core/frontend/zr90_translation_loop.h"
#include "zr/tests/calibration/test_images.h"
#include "zr/tests/frontend/word_reader.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr uint32_t kZr90Nop = 0x00000001;

LORFSetup Step(double loHz, double rfHz) {
  LORFSetup setup;
  setup.loHz = loHz;
  setup.rfHz = rfHz;
  setup.loIndex = 5 * 100;
  return setup;
}

struct ZR90Fixture : ::testing::Test {
  ZR90Fixture() {
    corrections.SetDeviceType(true);
    config.SetCorrections(&corrections);
  }
  int Configure(const LORFSetup& setup) { return config.Configure(words, setup); }
  std::span<const uint32_t> Words(int n) const { return {words, static_cast<size_t>(n)}; }

  Corrections corrections;
  ZR90Config config;
  uint32_t words[ZR90Config::kMaxConfigureWords];
};

TEST(ZR90Loop, WorkedLoopValues) {
  ZR90LOSetup s;
  ZR90TranslationLoop::GetLOSetupValues(8000.0, &s);
  EXPECT_EQ(ZR90TranslationLoop::GetNdiv(8000.0), 92u);
  EXPECT_EQ(s.highBand, 0);
  EXPECT_EQ(s.loopDivider, 4u);
  EXPECT_EQ(s.aboveReference, 0);
  EXPECT_EQ(s.mixerSide, 1);
  EXPECT_NEAR(s.ddsOffsetMHz, 4000.0 / 92, 1e-9);
  EXPECT_EQ(s.feedbackDivider, 92u);

  ZR90TranslationLoop::GetLOSetupValues(12000.0, &s);
  EXPECT_EQ(s.highBand, 0);
  ZR90TranslationLoop::GetLOSetupValues(12000.1, &s);
  EXPECT_EQ(s.highBand, 1);
  EXPECT_EQ(s.feedbackDivider, ZR90TranslationLoop::GetNdiv(12000.1) / 2 * 2);
  EXPECT_EQ(ZR90TranslationLoop::GetNdiv(16000.0), 184u);  // last record
}

TEST(ZR90Loop, VCOSettingsFollowTemperature) {
  ZR90TranslationLoop loop;
  ZR90VCOControl c;
  loop.GetVCOSetupValues(8000.0, 33.0f, 4, &c);  // no shift at 33 degC
  EXPECT_EQ(c.band, 0u);
  EXPECT_EQ(c.bias, 3u);
  EXPECT_EQ(c.core, 1u);
  loop.GetVCOSetupValues(8000.0, -10.0f, 4, &c);  // shifted below the range: band offset instead
  EXPECT_EQ(c.band, 3u);                            // floor(43 x 0.077 + 0.5)
  EXPECT_EQ(c.bias, 4u);                            // below 0 degC the bias rises by one
  EXPECT_EQ(ZR90TranslationLoop::CalculateChargePump(1, 0, 1000), 15u);
  EXPECT_EQ(ZR90TranslationLoop::CalculateChargePump(1, 0, 1), 3u);
  EXPECT_EQ(ZR90TranslationLoop::GetADFInitData(55, false), 0x64u);
  EXPECT_EQ(ZR90TranslationLoop::GetADFInitData(55, true), 0x28u);
  EXPECT_EQ(ZR90TranslationLoop::GetADFInitAddr(55, true), 0x10u);
  EXPECT_EQ(ZR90TranslationLoop::GetADFInitData(0, true), 0x00u);
}

TEST_F(ZR90Fixture, BandBoundaries) {
  struct Case {
    double lo, rf;
    uint32_t band;
  };
  const Case cases[] = {{41e9, 41e9, 5},      {41.1e9, 41e9, 6}, {24e9, 24e9, 4},   {24.1e9, 24e9, 5},
                        {16e9, 16e9, 3},      {16.1e9, 16e9, 4}, {6.2e9, 6e9, 2},  {6.3e9, 6.2e9, 3},
                        {140e6, 100e6, 0},    {141e6, 1.8e9, 2}, {1e9, 1.7e9, 1}};
  for (const Case& c : cases) {
    Configure(Step(c.lo, c.rf));
    EXPECT_EQ(config.Band(), c.band) << c.lo;
  }
  config.band6Testing = true;
  Configure(Step(42e9, 30e9));
  EXPECT_EQ(config.SubBand(), 4u);
}

TEST_F(ZR90Fixture, Band1WordCountAndDividers) {
  // lo' = 2 GHz, second-LO divider 2, s = 4 GHz, VCO 8 GHz with divider code 1:
  // 23 LO + 4 RF + 3 imbalance + 15 bias, VVA, LOFT and loop words.
  const int n = Configure(Step(1e9, 1e9));
  EXPECT_EQ(n, 45);
  EXPECT_EQ(config.Band(), 1u);
  EXPECT_EQ(LastValue(Words(n), 0x141), 0x1000u + 2 + 8);
  EXPECT_EQ(LastValue(Words(n), 0x124), 0x2470u + (1 << 4));
  EXPECT_EQ(WritesTo(Words(n), 0x150).back(), std::vector<uint32_t>{0x6976E});
}

TEST_F(ZR90Fixture, GateBiasSettlesOnlyWhenTheGateOpens) {
  config.OverrideLOGateBias(-1.5f);
  int n = Configure(Step(10e9, 10e9));  // band 3 applies the gate bias
  EXPECT_EQ(words[n - 1], 2500u);
  n = Configure(Step(10.1e9, 10.1e9));
  EXPECT_EQ(words[n - 1], kZr90Nop);
  n = Configure(Step(1e9, 1e9));  // band 1: gate off (-2.0 V), no wait
  EXPECT_EQ(words[n - 1], kZr90Nop);
  EXPECT_EQ(WritesTo(Words(n), 0x160).front()[0], 0x180000u);
}

TEST_F(ZR90Fixture, GainSelectionIsPerUnit) {
  // With two units, one unit's 1014 gain selection must not decide whether
  // the other waits for its own switch to settle.
  ZR90Config other;
  other.SetCorrections(&corrections);
  uint32_t otherWords[ZR90Config::kMaxConfigureWords];
  const LORFSetup upper = Step(36e9, 36e9);  // band 5, sub-band 4: gain select 1
  const int first = Configure(upper);
  const int again = Configure(upper);
  EXPECT_EQ(first - again, 3) << "the first switch waits 3 x 30000 clocks";
  EXPECT_EQ(other.Configure(otherWords, upper), first);
}

TEST_F(ZR90Fixture, UpperBandsRaiseTheSupplyRequest) {
  Configure(Step(1e9, 1e9));
  EXPECT_FALSE(config.Band3SupplyPending());
  Configure(Step(10e9, 10e9));
  EXPECT_TRUE(config.Band3SupplyPending());
  uint32_t w[ZR90Config::kPowerOnWords];
  EXPECT_EQ(config.PowerOnAllBands(w), 63);
  EXPECT_FALSE(config.Band3SupplyPending());
  Configure(Step(10e9, 10e9));
  EXPECT_FALSE(config.Band3SupplyPending());
}

TEST_F(ZR90Fixture, FixedSequences) {
  uint32_t w[256];
  EXPECT_EQ(config.InitLO(w, true), 190);
  EXPECT_EQ(w[189], 0x400u);
  EXPECT_EQ(w[187], 0x04010120u);
  EXPECT_EQ(w[188], (0x10u << 8) + 0x28);  // calibration set ends with register 0x10
  ASSERT_EQ(config.SetCalLOStep(w, 9), 18);
  EXPECT_EQ(WritesTo({w, 18}, 0x120).front(), (std::vector<uint32_t>{0x1701, 0x1620, 0x1020}));
  EXPECT_EQ(config.SetGainCalLOStep(w, 300), 29);
  // Any int an admin caller passes programs some LO without overflowing on
  // the way (the undefined-behaviour build checks the arithmetic).
  for (const int step : {std::numeric_limits<int>::min(), -154, 1 << 20, std::numeric_limits<int>::max()}) {
    EXPECT_EQ(config.SetGainCalLOStep(w, step), 29) << step;
  }
  EXPECT_EQ(config.XferCalIntoAuxData(w), 24);
  EXPECT_EQ(config.ConfigureStandby(w), 14);
  EXPECT_EQ(config.Shutdown(w), 32);
  EXPECT_EQ(w[31], kZr90Nop);
  EXPECT_EQ(config.SetLOFTDAC(w, -1, 1), 4);
  EXPECT_EQ(w[1], 0x180000u | 0x7FFF);
  EXPECT_EQ(w[2], 0x190000u | 0x8001);
  // VVA at 11 dB: first control at -2 V (zero), second at 0 V (full scale).
  EXPECT_EQ(config.SetVVAttenuator(w, 11.0f), 4);
  EXPECT_EQ(w[1], 1638400u);
  EXPECT_EQ(w[2], 1703936u + 65535);
}

TEST(ZR90Lookups, EachRuleAtItsThresholds) {
  struct Case {
    const char* rule;
    uint32_t got, expected;
  };
  const Case cases[] = {
      // Band 0 by RF: its own filter edges, and no sub-band 3.
      {"band 0 no preselector", zr::GetBand0SubBandFromRFFreq(10e6, false), 0},
      {"band 0 below 20.3 MHz", zr::GetBand0SubBandFromRFFreq(20.2e6, true), 1},
      {"band 0 at 20.3 MHz", zr::GetBand0SubBandFromRFFreq(20.3e6, true), 2},
      {"band 0 at 29.6 MHz", zr::GetBand0SubBandFromRFFreq(29.6e6, true), 4},
      {"band 0 at 43.5 MHz", zr::GetBand0SubBandFromRFFreq(43.5e6, true), 5},
      {"band 0 at 64 MHz", zr::GetBand0SubBandFromRFFreq(64e6, true), 6},
      {"band 0 at 93 MHz", zr::GetBand0SubBandFromRFFreq(93e6, true), 7},
      {"band 1/2 below 620 MHz, no preselector", zr::GetBand12SubBandFromRFFreq(500e6f, 2, false), 0},
      {"band 1/2 below 200 MHz", zr::GetBand12SubBandFromRFFreq(199e6f, 1, true), 1},
      {"band 1/2 at 620 MHz", zr::GetBand12SubBandFromRFFreq(620e6f, 2, false), 5},
      {"band 1 from 1.37 GHz", zr::GetBand12SubBandFromRFFreq(1.5e9f, 1, false), 7},
      {"band 2 from 1.37 GHz", zr::GetBand12SubBandFromRFFreq(1.5e9f, 2, false), 8},
      {"band 2 from 4.46 GHz", zr::GetBand12SubBandFromRFFreq(4.46e9f, 2, false), 11},
      {"band 3 above 8.1999 GHz", zr::GetBand3SubBandFromRFFreq(8.2e9), 1},
      {"band 3 above 12.299 GHz", zr::GetBand3SubBandFromRFFreq(12.3e9), 2},
      {"band 4 at 19.599 GHz", zr::GetBand4SubBandFromRFFreq(19.599e9), 0},
      {"band 4 above 19.599 GHz", zr::GetBand4SubBandFromRFFreq(19.6e9), 1},
      {"band 5/6 at 26.999 GHz", zr::GetBand56SubBandFromRFFreq(26.999e9f), 0},
      {"band 5/6 above 39.849 GHz", zr::GetBand56SubBandFromRFFreq(39.85e9f), 6},
      {"manual filter 0", zr::GetSubBandFromManualPreselector(0), 1},
      {"manual filter 7", zr::GetSubBandFromManualPreselector(7), 1},
      {"manual filter 11", zr::GetSubBandFromManualPreselector(11), 5},
      {"band 0 switch, sub-band 4", zr::GetBand0PSWFromSubBand(4), 1},
      {"band 0 switch, sub-band 7", zr::GetBand0PSWFromSubBand(7), 4},
      {"band 1..6 switch, sub-band 5", zr::GetBand12PSWFromSubBand(5), 11},
      {"band 1..6 switch, sub-band 12", zr::GetBand12PSWFromSubBand(12), 11},
      {"low-pass below 195 MHz", zr::GetLPFSWFromFreq(100e6, 0), 27},
      {"low-pass band 1 from 1.18 GHz", zr::GetLPFSWFromFreq(1.5e9, 1), 5},
      {"low-pass band 2 at 1.5 GHz", zr::GetLPFSWFromFreq(1.5e9, 2), 3},
      {"low-pass band 6", zr::GetLPFSWFromFreq(100e6, 6), 0},
      {"LO divider low-pass at 2.8 GHz", zr::GetLODIVLPFSWFromFreq(2.8e9), 4},
      {"B1 band 1 above 1.2 GHz", zr::GetB1Att(1.3e9, 1), 4},
      {"B1 band 2 at 1.3 GHz", zr::GetB1Att(1.3e9, 2), 3},
      {"B1 above 5.6 GHz", zr::GetB1Att(5.7e9, 2), 7},
      {"B1 band 3", zr::GetB1Att(5.7e9, 3), 0},
      {"tracking below 8.4 GHz", zr::GetLOTrackFilterValue(8e9), 227},
      {"tracking from 14.5 GHz", zr::GetLOTrackFilterValue(14.5e9), 3},
      // The LO select switch: nothing below band 3, 64 more above band 4.
      {"LO select band 2", zr::GetLOSELSW(8e9, 2), 0},
      {"LO select band 3", zr::GetLOSELSW(9e9, 3), 28},
      {"LO select band 5", zr::GetLOSELSW(9e9, 5), 28 + 64},
      {"LO select band 6 from 13.4001 GHz", zr::GetLOSELSW(14e9, 6), 2 + 64},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.rule;
}

// Word 1 of the RF switch write (register 0x170).
uint32_t SwitchWord(std::span<const uint32_t> words) { return WritesTo(words, 0x170).front()[0]; }

TEST_F(ZR90Fixture, ManualPreselectorFilterChoosesTheLowSubBands) {
  // Band 0 takes the sub-band of the filter the caller chose, its switch
  // code from band 0's table.
  constexpr std::array<uint32_t, 8> kBand0Switch = {7, 6, 2, 3, 1, 0, 5, 4};
  for (int filter = 0; filter < 12; ++filter) {
    LORFSetup setup = Step(100e6, 50e6);
    setup.preselector = 1;
    setup.filter = filter;
    const int n = Configure(setup);
    const uint32_t sub = filter < 7 ? filter + 1 : filter - 6;
    EXPECT_EQ(config.Band(), 0u);
    EXPECT_EQ(config.SubBand(), sub) << filter;
    EXPECT_EQ(SwitchWord(Words(n)) >> 8 & 0xF, kBand0Switch[std::min<uint32_t>(sub, 7)]) << filter;
  }
  // Band 1 too, as long as the RF would pick one of the first four.
  LORFSetup setup = Step(200e6, 300e6);
  setup.preselector = 1;
  setup.filter = 8;
  Configure(setup);
  EXPECT_EQ(config.Band(), 1u);
  EXPECT_EQ(config.SubBand(), 2u);
  setup = Step(500e6, 1e9);
  setup.preselector = 1;
  setup.filter = 8;
  Configure(setup);
  EXPECT_EQ(config.SubBand(), 6u);  // by RF
}

TEST_F(ZR90Fixture, DACWordsStayWithinTheirChannel) {
  uint32_t w[8];
  // 40 dB: the first control voltage's level is past its 16 bits.
  ASSERT_EQ(config.SetVVAttenuator(w, 40.0f), 4);
  EXPECT_EQ(w[1], 0x190000u + 0xFFFF);
  EXPECT_EQ(w[2], 0x1A0000u + 0xFFFF);
  // A gate bias above 0 V and one below the -2 V floor, and a second value
  // far past its range.
  ASSERT_EQ(config.SetGateBias(w, 0.5f, 1000.0f), 4);
  EXPECT_EQ(w[1], 0x180000u + 0xFFFF);
  EXPECT_EQ(w[2], 0x1B0000u + 0xFFFF);
  ASSERT_EQ(config.SetGateBias(w, -3.0f, -1000.0f), 4);
  EXPECT_EQ(w[1], 0x180000u);
  EXPECT_EQ(w[2], 0x1B0000u);
  // The same through a tuning step with overridden values.
  std::array<float, 461> vva;
  vva.fill(40.0f);
  config.OverrideVVA(vva.data());
  config.OverrideLOGateBias(0.5f);
  const int n = Configure(Step(10e9, 10e9));  // band 3 applies the gate bias
  const auto dacs = WritesTo(Words(n), 0x160);
  ASSERT_EQ(dacs.size(), 2u);
  EXPECT_EQ(dacs[0][0], 0x180000u + 0xFFFF);
  EXPECT_EQ(dacs[1], (std::vector<uint32_t>{0x190000u + 0xFFFF, 0x1A0000u + 0xFFFF}));
}

// The 1014 stage's imbalance words with a calibration that corrects it: in
// band 5 the gain word; in band 6 also the phase, split into two halves and
// wrapped; the IF output (always band 6) from its own table.
class ZR90ImbalanceTest : public ZR90Fixture {
 protected:
  // Every band 5 entry q5; every band 6 entry (p6, q6) at each temperature.
  void LoadImbalance(int32_t q5, int32_t p6, int32_t q6) {
    sim::zr::CalImageBuilder image = FlatZR90();
    for (int i = 0; i < zr::kZR90Band5Steps; ++i) image.Band5Imbalance(i, q5);
    for (int t = 0; t < zr::kTempCount; ++t) {
      for (int i = 0; i < zr::kZR90Band6Steps; ++i) image.Band6Imbalance(t, i, p6, q6);
    }
    ASSERT_EQ(corrections.ManualLoadCorrections(ToImage<ZR90CalData>(image).get()), zrNoError);
  }
};

TEST_F(ZR90ImbalanceTest, Band5CorrectsTheGain) {
  LoadImbalance(-7, 0, 0);
  const int n = Configure(Step(30e9, 30e9));  // synthesizer at 7.5 GHz
  EXPECT_EQ(config.Band(), 5u);
  EXPECT_EQ(WritesTo(Words(n), 0x150).back(), (std::vector<uint32_t>{0x6702E, 0x8AC8A, 0xAF61A}));
}

TEST_F(ZR90ImbalanceTest, Band6CorrectsGainAndPhase) {
  struct Case {
    int32_t p;
    uint32_t phaseWord, wrapWord;
  };
  // Below 16, from 16 (moved down by 12 and flagged), below -15 (moved up by
  // 12 and wrapped).
  for (const Case c : {Case{5, 0x1000B4, 0x120000}, Case{20, 0x100298, 0x120000}, Case{-20, 0x100188, 0x120200}}) {
    LoadImbalance(0, c.p, 9);
    const int n = Configure(Step(42e9, 40e9));  // synthesizer at 9.75 GHz
    EXPECT_EQ(config.Band(), 6u);
    EXPECT_EQ(WritesTo(Words(n), 0x150).back(),
              (std::vector<uint32_t>{0x6622E, 0x8AC80, 0xB11DA, c.phaseWord, c.wrapWord}))
        << c.p;
  }
}

TEST_F(ZR90ImbalanceTest, IFOutputTakesItsOwnTable) {
  std::array<int, zr::kZR90IFOutputEntries> a, b;
  a.fill(20);
  b.fill(-7);
  corrections.SetIFOutputCorrections(a.data(), b.data());
  LORFSetup setup = Step(34e9, 30e9);  // synthesizer at 8.5 GHz
  const int n = config.ConfiguremmIFOut(words, setup);
  EXPECT_EQ(setup.band, 6u);
  EXPECT_EQ(setup.ifPathOrSubBand, 2u);
  const auto w = Words(n);
  EXPECT_EQ(WritesTo(w, 0x150).back(), (std::vector<uint32_t>{0x6622E, 0x8AC8A, 0xAF61A, 0x100298, 0x120000}));
  EXPECT_EQ(WritesTo(w, 0x160).front(), (std::vector<uint32_t>{0x180000, 0x1B87B9}));  // gate off
  EXPECT_EQ(WritesTo(w, 0x180).back(), (std::vector<uint32_t>{0x188000, 0x198000}));   // LOFT at zero
}

TEST(ZR90Bands, BandsUsedBySweepRange) {
  EXPECT_EQ(GetBandsUsed(0, 2000), 0x7Fu);
  EXPECT_EQ(GetBandsUsed(200, 300), 0x08u);
  EXPECT_EQ(GetBandsUsed(0, 2), 0x01u);
  EXPECT_EQ(GetBandsUsed(1046, 1130), 0x60u);
}

}  // namespace

}  // namespace zr_test
