// The accessory's calibration arithmetic against hand-computed values: the
// timebase trim, the narrow and wide models' levels and attenuator choices,
// the levelling runs, and the SLIP framing of its commands.

#include <gtest/gtest.h>

#include <vector>

#include "instrument/base/little_endian.h"
#include "instrument/text/slip_frame.h"
#include "instrument/tg/tg_alc_table.h"
#include "instrument/tg/tg_calibration.h"

namespace {

using instrument::tg::CalImage;

void SetInt16(CalImage& image, int offset, int index, int value) {
  instrument::StoreLE16(image.data() + offset + 2 * index, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

TEST(TgCalibration, TimebaseTrimWordGivesTheFactorOnlyInItsRange) {
  struct Case {
    int trim;
    double factor;
  };
  const Case cases[] = {{32768, 1.0}, {28767, 1.0}, {36769, 1.0}, {36768, 1.000004},
                        {28768, 0.999996}, {32868, 1.0000001}, {40000, 1.0}};
  for (const Case& c : cases) {
    CalImage image{};
    instrument::StoreLE16(image.data() + 2, static_cast<std::uint16_t>(c.trim));
    EXPECT_DOUBLE_EQ(instrument::tg::ImageTimebaseFactor(image), c.factor) << c.trim;
  }
}

TEST(TgCalibration, UncalibratedSettingIsMinusFiveLessTheLevel) {
  EXPECT_EQ(instrument::tg::UncalibratedAttenSetting(-20.0), 15);
  EXPECT_EQ(instrument::tg::UncalibratedAttenSetting(-30.0), 25);
  EXPECT_EQ(instrument::tg::UncalibratedAttenSetting(-12.5), 7);
}

// Narrow model at 100 MHz: level entry 14 of the 30 MHz table (-5.00 dB),
// slope 0.7 - 0.01, so setting 0 gives -5.69 dBm; -20 dBm needs -14.31 dB.
// The bit tables' column 5 (100 MHz / 20 MHz) holds -1.05, -1.98, -4.02,
// -7.95 and -16.10 dB: bits 1+2+3 give -13.95 (0.36 away), all four low bits
// -15.00 (0.69 away).
CalImage NarrowFixture() {
  CalImage image{};
  image[4] = 1;
  SetInt16(image, 0x7C, 14, -500);
  const int bits[5] = {-105, -198, -402, -795, -1610};
  const int offsets[5] = {0x408, 0x5C4, 0x780, 0x93C, 0xAF8};
  for (int bit = 0; bit < 5; ++bit) SetInt16(image, offsets[bit], 5, bits[bit]);
  return image;
}

TEST(TgCalibration, NarrowModelPicksTheClosestBitCombination) {
  const CalImage image = NarrowFixture();
  EXPECT_NEAR(instrument::tg::NarrowLevelAtSettingZero(image, 100e6), -5.69, 1e-12);
  EXPECT_EQ(instrument::tg::NarrowAttenSetting(image, 100e6, -20.0, -1), 0b01110);
  // The current setting stays while within 0.7 dB of the best.
  EXPECT_EQ(instrument::tg::NarrowAttenSetting(image, 100e6, -20.0, 0b01111), 0b01111);
  EXPECT_EQ(instrument::tg::NarrowAttenSetting(image, 100e6, -20.0, 0b10000), 0b01110);
  EXPECT_EQ(instrument::tg::NarrowAttenSetting(image, 100e6, -5.69, -1), 0);
}

TEST(TgCalibration, NarrowLevelTablesByBand) {
  CalImage image{};
  struct Case {
    double hz;
    int offset;
    int index;
    double slope;
  };
  const Case cases[] = {
      {0.4e6, 0x44, 0, 0.0},          // below the first entry: entry 0
      {12.6e6, 0x44, 12, 0.0},        // floor(12.6 - 1 + 0.5)
      {28e6, 0x7C, 0, 0.7 - 28e6 * 1e-10},
      {137.6e6, 0x7C, 21, 0.7 - 137.6e6 * 1e-10},  // clamped to the last entry
      {200e6, 0xA8, 6, 0.7 - 200e6 * 1e-10},
      {276e6, 0xC4, 0, 0.7 - 276e6 * 1e-10},
      {3.3e9, 0x24C, 110, 0.7 - 3.3e9 * 1e-10},
      {6e9, 0x24C, 221, 0.7 - 6e9 * 1e-10},  // beyond the table: its last entry
  };
  for (const Case& c : cases) {
    SetInt16(image, c.offset, c.index, 1234);
    EXPECT_NEAR(instrument::tg::NarrowLevelAtSettingZero(image, c.hz), 12.34 - c.slope, 1e-9) << c.hz;
    SetInt16(image, c.offset, c.index, 0);
  }
}

TEST(TgCalibration, NarrowBitTablesBeyondTheirRangeUseTheLastColumn) {
  CalImage image{};
  image[4] = 1;
  SetInt16(image, 0x24C, 221, 0);
  SetInt16(image, 0x408, 221, -100);  // bit 0: -1 dB
  // At 6 GHz setting 0 gives -(0.7 - 0.6) = -0.1 dBm; -1.1 dBm wants bit 0.
  EXPECT_EQ(instrument::tg::NarrowAttenSetting(image, 6e9, -1.1, -1), 1);
}

// Wide model at 1.0025 GHz: the 550 MHz table at position 45.25 between 40
// and 60 gives 45 (-4.5 dB), less 0.7 from 16 MHz: -5.2 dBm at setting 0.
// Error record 10 is 0 dB but for r6 = -0.5 dB (settings 40..47).
CalImage WideFixture() {
  CalImage image{};
  image[4] = 1;
  instrument::StoreLE16(image.data(), 2);
  image[0x96 + 45] = 40;
  image[0x96 + 46] = 60;
  std::uint8_t* record = image.data() + 0x57C + 16 * 10;
  for (int n = 0; n < 9; ++n) record[n] = 128;
  record[6] = 103;
  return image;
}

TEST(TgCalibration, WideLevelInterpolatesClampsAndExtrapolates) {
  const CalImage image = WideFixture();
  EXPECT_NEAR(instrument::tg::WideLevelAtSettingZero(image, 1.0025e9), -5.2, 1e-6);

  CalImage bands{};
  bands[0x44] = 20;
  bands[0x44 + 1] = 30;
  bands[0x336 + 581] = 77;
  bands[0x13E + 50] = 10;
  // 500 kHz lies before entry 0: 20 x 1.499999 - 30 x 0.499999 = 15.
  EXPECT_NEAR(instrument::tg::WideLevelAtSettingZero(bands, 500e3), -1.5, 1e-4);
  // 200 kHz: 20 x 1.799999 - 30 x 0.799999 = 12, plus 0.2 below 250 kHz.
  EXPECT_NEAR(instrument::tg::WideLevelAtSettingZero(bands, 200e3), -1.0, 1e-4);
  // Beyond the last table's end: its last entry, less 0.7.
  EXPECT_NEAR(instrument::tg::WideLevelAtSettingZero(bands, 14e9), -8.4, 1e-9);
  // 2.7 GHz: -1.0 less (0.5 x 0.4 + 0.3).
  EXPECT_NEAR(instrument::tg::WideLevelAtSettingZero(bands, 2.7e9), -1.5, 1e-9);
}

TEST(TgCalibration, WideAttenuationFollowsTheErrorRecord) {
  CalImage image{};
  std::uint8_t* record = image.data() + 0x57C + 16 * 3;  // 300 .. 400 MHz
  const std::uint8_t bytes[9] = {133, 178, 78, 163, 128, 153, 128, 128, 103};
  for (int n = 0; n < 9; ++n) record[n] = bytes[n];
  // r = 0.1, 1.0, -1.0, 0.7, 0, 0.5, 0, 0, -0.5 dB
  struct Case {
    int setting;
    double dB;
  };
  const Case cases[] = {{0, 0.1},    {1, 0.5},     {4, -2.0},   {7, -4.5},  {8, -3.3},
                        {15, -6.8},  {16, -8.0},   {23, -10.8}, {24, -12.0}, {32, -15.5},
                        {63, -32.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(instrument::tg::WideAttenuation(image, 350e6, c.setting), c.dB, 1e-9) << c.setting;
  }
}

TEST(TgCalibration, WideModelPicksTheSettingNearestTheLevel) {
  const CalImage image = WideFixture();
  // Output of setting j: -5.2 + 8 - 0.5 j (+ r6 = -0.5 for 40..47).
  // -20 dBm: 44 gives -19.7, 45 gives -20.2, 46 gives -20.7: 45.
  EXPECT_EQ(instrument::tg::WideAttenSetting(image, 1.0025e9, -20.0, -1), 45);
  EXPECT_EQ(instrument::tg::WideAttenSetting(image, 1.0025e9, -20.0, 44), 44);
  EXPECT_EQ(instrument::tg::WideAttenSetting(image, 1.0025e9, 2.8, -1), 0);
  EXPECT_EQ(instrument::tg::WideAttenSetting(image, 1.0025e9, -40.0, -1), 63);
}

TEST(TgAlcTable, RunsOfEqualSettings) {
  const std::vector<int> settings = {3, 3, 4, 4, 4};
  std::vector<int> hints;
  instrument::tg::AlcTable table;
  instrument::tg::BuildAlcTable(table, 1e6, 1e6, 5, [&](double hz, int previous) {
    hints.push_back(previous);
    return settings[static_cast<std::size_t>(hz / 1e6) - 1];
  });
  EXPECT_EQ(table.points, 5);
  ASSERT_EQ(table.runs, 2);
  EXPECT_EQ(table.setting[0], 3);
  EXPECT_EQ(table.length[0], 2);
  EXPECT_EQ(table.setting[1], 4);
  EXPECT_EQ(table.length[1], 4) << "the last run counts one point more";
  EXPECT_EQ(hints, (std::vector<int>{-1, 3, 3, 4, 4}));
}

TEST(TgAlcTable, SixtyFourthRunTakesTheRest) {
  instrument::tg::AlcTable table;
  instrument::tg::BuildAlcTable(table, 0.0, 1.0, 100, [](double hz, int) { return static_cast<int>(hz) % 2; });
  ASSERT_EQ(table.runs, 64);
  for (int run = 0; run < 63; ++run) EXPECT_EQ(table.length[run], 1);
  EXPECT_EQ(table.length[63], 37 + 1);  // points 63 .. 99
  EXPECT_EQ(table.setting[63], 1);      // the final point's
  instrument::tg::BuildAlcTable(table, 0.0, 1.0, 0, [](double, int) { return 0; });
  EXPECT_EQ(table.runs, 0);
}

TEST(SlipFrame, EscapesEndAndEscapeBytesAndEndsWithOneEnd) {
  struct Case {
    std::vector<std::uint8_t> command;
    std::vector<std::uint8_t> frame;
  };
  const Case cases[] = {
      {{'F', 0x64, 0xE1, 0xF5, 0x05}, {'F', 0x64, 0xE1, 0xF5, 0x05, 0xC0}},
      {{'F', 0xC0, 0xE1, 0xF5, 0x05}, {'F', 0xDB, 0xDC, 0xE1, 0xF5, 0x05, 0xC0}},
      {{'A', 0xDB}, {'A', 0xDB, 0xDD, 0xC0}},
      {{0xC0, 0xDB}, {0xDB, 0xDC, 0xDB, 0xDD, 0xC0}},
      {{}, {0xC0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame(instrument::SlipFrameCapacity(c.command.size()));
    frame.resize(instrument::EncodeSlipFrame(c.command.data(), c.command.size(), frame.data()));
    EXPECT_EQ(frame, c.frame);
  }
}

}  // namespace
