#include <gtest/gtest.h>

#include <vector>

#include "sim/zr/lo_decoder.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/tests/calibration/test_images.h"

namespace zr_test {

using namespace zr;

namespace {

// Every command word of a list, NOP fill included.
std::vector<uint32_t> ListWords(const CommandList& list) {
  std::vector<uint32_t> words(static_cast<size_t>(list.GetCommandCount()) * 512);
  std::memcpy(words.data(), list.BufferPtr(), words.size() * 4);
  return words;
}

// One step as the sweep plans describe it: grid frequency, the step's LO.
LORFSetup GridStep(int step) {
  LORFSetup setup;
  setup.rfHz = step * 39.0625e6;
  setup.loHz = GetLOStepInfo(step).loMHz * 1e6;
  setup.atten = 10;
  setup.lastStep = 500;
  setup.loIndex = 5 * step;
  return setup;
}

TEST(LOStepTable, LowStepsAndGrid) {
  struct Case {
    int step;
    double mhz;
    uint32_t nco;
  };
  for (const Case& c : {Case{0, 0.0, 0}, Case{1, 0.0, 864}, Case{2, 0.0, 704}, Case{3, 125.0, 32},
                        Case{4, 195.3125, 672}, Case{524, 525 * 39.0625, 672}}) {
    const LOStepInfo info = GetLOStepInfo(c.step);
    EXPECT_EQ(info.loMHz, c.mhz) << c.step;
    EXPECT_EQ(info.ncoWord, c.nco) << c.step;
    EXPECT_EQ(info.step, c.step);
  }
}

class FrontEndGrid : public ::testing::TestWithParam<bool> {
 protected:
  FrontEndGrid() : frontEnd(corrections, GetParam()) {
    corrections.SetDeviceType(GetParam());
    if (!GetParam()) {
      auto b = FlatZR80();
      frontEnd.ZR80LOHelper().LoadLOTablesFromCal(ToImage<ZR80CalData>(b).get());
    }
    corrections.UpdateTempState(25.0f);
  }
  Corrections corrections;
  FrontEnd frontEnd;
};

// The words ConfigureLORF emits for step s tune the instrument to the LO of
// step s, as an independent decoder of the register layouts reads them back.
// The range covers the steps the plans reach past the calibrated ones (the
// fast sweep's 531 on a ZR80, about 1135 on a ZR90).
TEST_P(FrontEndGrid, EveryStepDecodesToItsLO) {
  const bool zr90 = GetParam();
  const int lastStep = zr90 ? 1135 : 531;
  for (int step = 0; step <= lastStep; ++step) {
    CommandList list;
    LORFSetup setup = GridStep(step);
    frontEnd.ConfigureLORF(list, setup);
    const std::vector<uint32_t> words = ListWords(list);
    const sim::zr::DecodedLO lo = zr90 ? sim::zr::DecodeZR90LO(words) : sim::zr::DecodeZR80LO(words);
    ASSERT_TRUE(lo.ok) << "step " << step << ": " << lo.error;
    EXPECT_EQ(setup.band, static_cast<uint32_t>(lo.band)) << step;
    if (lo.baseband) {
      EXPECT_LE(setup.loHz, 140e6) << step;
      if (!zr90) {
        EXPECT_NEAR(lo.synthMHz, 5000.0, 1e-6) << "baseband parks the synthesizer";
      }
      continue;
    }
    EXPECT_EQ(lo.gridLoHz, setup.loHz) << step;
    EXPECT_NEAR(lo.loHz, setup.loHz, 1e3) << step;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, FrontEndGrid, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ZR90" : "ZR80"; });

TEST(FrontEndDispatch, ZR80OutputsAndRejectedSynthesizerFrequency) {
  Corrections corrections;
  FrontEnd frontEnd(corrections, false);
  CommandList list;
  LORFSetup setup = GridStep(200);  // 7.85 GHz: band 2
  frontEnd.ConfigureLORF(list, setup);
  EXPECT_EQ(setup.band, 2u);
  EXPECT_EQ(setup.ifPathOrSubBand, 0u);

  // A synthesizer frequency outside 3100..6200 MHz gets RF words only.
  CommandList direct;
  direct.AddSetLOFreq(frontEnd.ZR80LO(), 3000.0, ZR80LOTLConfig{});
  const std::vector<uint32_t> words = ListWords(direct);
  EXPECT_EQ(words[0], 0x00000001u);
  EXPECT_FALSE(frontEnd.AddBand3PowerSupply(direct));
}

TEST(FrontEndDispatch, ZR90PowersUpperBandsOnce) {
  Corrections corrections;
  corrections.SetDeviceType(true);
  FrontEnd frontEnd(corrections, true);
  CommandList list;
  LORFSetup setup = GridStep(30);  // band 1
  frontEnd.ConfigureLORF(list, setup);
  EXPECT_FALSE(frontEnd.AddBand3PowerSupply(list));
  setup = GridStep(700);  // band 5
  frontEnd.ConfigureLORF(list, setup);
  EXPECT_EQ(setup.band, 5u);
  CommandList power;
  EXPECT_TRUE(frontEnd.AddBand3PowerSupply(power));
  EXPECT_EQ(ListWords(power)[1], 0x03000007u);
  EXPECT_FALSE(frontEnd.AddBand3PowerSupply(power));
}

}  // namespace

}  // namespace zr_test
