#include <gtest/gtest.h>

#include <limits>

#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/zr90_frontend.h"
#include "zr/core/frontend/zr90_translation_loop.h"
#include "zr/tests/frontend/word_reader.h"

namespace {

constexpr uint32_t kNop = 0x00000001;

ZRLORFSetup Step(double loHz, double rfHz) {
  ZRLORFSetup setup;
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
  int Configure(const ZRLORFSetup& setup) { return config.Configure(words, setup); }
  std::span<const uint32_t> Words(int n) const { return {words, static_cast<size_t>(n)}; }

  ZrCorrections corrections;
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
  EXPECT_EQ(words[n - 1], kNop);
  n = Configure(Step(1e9, 1e9));  // band 1: gate off (-2.0 V), no wait
  EXPECT_EQ(words[n - 1], kNop);
  EXPECT_EQ(WritesTo(Words(n), 0x160).front()[0], 0x180000u);
}

TEST_F(ZR90Fixture, GainSelectionIsPerUnit) {
  // With two units, one unit's 1014 gain selection must not decide whether
  // the other waits for its own switch to settle.
  ZR90Config other;
  other.SetCorrections(&corrections);
  uint32_t otherWords[ZR90Config::kMaxConfigureWords];
  const ZRLORFSetup upper = Step(36e9, 36e9);  // band 5, sub-band 4: gain select 1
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
  EXPECT_EQ(w[31], kNop);
  EXPECT_EQ(config.SetLOFTDAC(w, -1, 1), 4);
  EXPECT_EQ(w[1], 0x180000u | 0x7FFF);
  EXPECT_EQ(w[2], 0x190000u | 0x8001);
  // VVA at 11 dB: first control at -2 V (zero), second at 0 V (full scale).
  EXPECT_EQ(config.SetVVAttenuator(w, 11.0f), 4);
  EXPECT_EQ(w[1], 1638400u);
  EXPECT_EQ(w[2], 1703936u + 65535);
}

TEST(ZR90Bands, BandsUsedBySweepRange) {
  EXPECT_EQ(GetBandsUsed(0, 2000), 0x7Fu);
  EXPECT_EQ(GetBandsUsed(200, 300), 0x08u);
  EXPECT_EQ(GetBandsUsed(0, 2), 0x01u);
  EXPECT_EQ(GetBandsUsed(1046, 1130), 0x60u);
}

}  // namespace
