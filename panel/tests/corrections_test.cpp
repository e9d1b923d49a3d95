#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "panel/core/vt_corrections.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

using panel::CVTCorrections;
using panel_test::kSerial;

class PanelCorrectionsTest : public panel_test::PanelFixture {
 protected:
  int Load(bool temperatureModel = true) {
    c_.serialNumber = kSerial;
    c_.useTemperatureCal = temperatureModel;
    return c_.ReadCalData(nullptr);
  }
  void PatchQvx(int offset, std::uint8_t value) {
    std::vector<std::uint8_t> image = panel_test::FlatQvxImage();
    image[static_cast<std::size_t>(offset)] = value;
    std::ofstream file("12345678.qvx", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  CVTCorrections c_;
};

TEST_F(PanelCorrectionsTest, StatusesOfTheCalibrationFiles) {
  struct Case {
    const char* name;
    std::size_t qvxBytes;   // 0: absent
    std::size_t blockBytes; // 0: absent
    int expected;
  };
  const Case cases[] = {
      {"both", 3128, panel::kTemperatureFileBytes, 0},
      {"block_missing", 3128, 0, 98},
      {"block_short", 3128, panel::kTemperatureFileBytes - 8, 98},
      {"qvx_missing", 0, panel::kTemperatureFileBytes, 99},
      {"qvx_short", 3000, panel::kTemperatureFileBytes, 99},
      {"both_missing", 0, 0, 99},
  };
  for (const Case& c : cases) {
    std::remove("12345678.qvx");
    std::remove("D12345678.bin");
    if (c.qvxBytes != 0) WriteQvx(c.qvxBytes);
    if (c.blockBytes != 0) WriteTemperatureFile(c.blockBytes);
    CVTCorrections fresh;
    fresh.serialNumber = kSerial;
    fresh.useTemperatureCal = true;
    EXPECT_EQ(fresh.ReadCalData(nullptr), c.expected) << c.name;
    EXPECT_EQ(fresh.loaded, c.blockBytes == panel::kTemperatureFileBytes) << c.name;
  }
}

TEST_F(PanelCorrectionsTest, WithoutTheTemperatureModelTheBlockFileIsNotNeeded) {
  WriteQvx();
  EXPECT_EQ(Load(false), 0);
}

TEST_F(PanelCorrectionsTest, DecodesFlatnessAndTimebase) {
  WriteCalibration();
  ASSERT_EQ(Load(), 0);
  EXPECT_DOUBLE_EQ(c_.flatness10_7[0], 1.0);
  EXPECT_DOUBLE_EQ(c_.flatness2_9[50], 1.0);
  EXPECT_DOUBLE_EQ(c_.timebaseRatio, 1.0);
  EXPECT_DOUBLE_EQ(c_.GetNATSPAN(0), 486111.111111);
  EXPECT_DOUBLE_EQ(c_.GetNATSPAN(1), 468750.0);
  EXPECT_DOUBLE_EQ(c_.GetNATSPAN(7), 486607.1428571429);
}

TEST_F(PanelCorrectionsTest, FullScaleLevelOfTheFlatUnit) {
  WriteCalibration();
  ASSERT_EQ(Load(), 0);
  // Reference -10.5 dBm, slope 4e-9 dB/Hz above 150 MHz, 5 dB per attenuation
  // step, gain steps 13.44 (low) and 9.44 dB (high); no temperature change.
  EXPECT_NEAR(c_.CalcIFClip(915e6, 1, 2, false, false), -10.5 + 915e6 * 4e-9 + 10.0, 1e-9);
  EXPECT_NEAR(c_.CalcIFClip(915e6, 0, 2, false, false), -10.5 + 915e6 * 4e-9 + 10.0 + 13.44, 1e-9);
  EXPECT_NEAR(c_.CalcIFClip(915e6, 2, 0, false, false), -10.5 + 915e6 * 4e-9 - 9.44, 1e-9);
  EXPECT_NEAR(c_.CalcIFClip(100e6, 1, 0, false, false), -10.5, 1e-9);
}

TEST_F(PanelCorrectionsTest, BandEdgeAndInterpolationOfTheAttenuationRows) {
  WriteTemperatureFile();
  std::vector<std::uint8_t> image = panel_test::FlatQvxImage();
  image[732] = 128 + 16;        // high band row 0, entry 0: +1 dB
  image[132 + 148] = 128 + 32;  // low band row 0, entry 148: +1 dB
  image[132 + 149] = 128 + 64;  // entry 149: +2 dB
  image[132] = 128 - 32;        // entry 0: -1 dB
  std::ofstream("12345678.qvx", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ASSERT_EQ(Load(), 0);
  EXPECT_NEAR(c_.CalcIFClip(150e6, 1, 0, false, false), -10.5 + 150e6 * 4e-9 + 1.0, 1e-9);
  EXPECT_NEAR(c_.CalcIFClip(149.5e6, 1, 0, false, false), -10.5 + 1.5, 1e-9);
  EXPECT_NEAR(c_.CalcIFClip(500e3, 1, 0, false, false), -10.5 - 1.0, 1e-9);
}

TEST_F(PanelCorrectionsTest, PreamplifierBelowOneMegahertz) {
  WriteTemperatureFile();
  std::vector<std::uint8_t> image = panel_test::FlatQvxImage();
  image[2552] = 200;  // 20 dB at 1 MHz
  image[112] = 64;    // shape: 2 dB
  std::ofstream("12345678.qvx", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ASSERT_EQ(Load(), 0);
  const double without = c_.CalcIFClip(300e3, 1, 0, false, false);
  // Both low-frequency formulas give 20 - 2 dB at 300 kHz.
  EXPECT_NEAR(without - c_.CalcIFClip(300e3, 1, 0, true, false), 18.0, 1e-9);
  EXPECT_NEAR(without - c_.CalcIFClip(300001.0, 1, 0, true, false), 18.0, 1e-3);
}

TEST_F(PanelCorrectionsTest, TemperatureBracketInterpolatesBetweenBlocks) {
  WriteQvx();
  // Block b's level table: b dB everywhere, so the correction reads the
  // interpolated block against block 6.
  const std::vector<std::uint8_t> file = panel_test::SteppedTemperatureFile();
  std::ofstream("D12345678.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ASSERT_EQ(Load(), 0);
  // Blocks sit at -20 + 5 b degrees C.
  EXPECT_NEAR(c_.GetTemperatureCorrection(-2.5, 900e6, 1, 0, false, false), 3.5 - 6.0, 1e-12);
  EXPECT_NEAR(c_.GetTemperatureCorrection(40.0, 900e6, 1, 0, false, false), 12.0 - 6.0, 1e-12);
  EXPECT_NEAR(c_.GetTemperatureCorrection(-30.0, 50e6, 1, 0, false, false), -6.0, 1e-12);
  // The same through the level: a warmer unit clips lower.
  c_.temperature = 10.0;  // block 6's
  const double reference = c_.CalcIFClip(900e6, 1, 0, false, false);
  c_.temperature = 40.0;
  EXPECT_NEAR(c_.CalcIFClip(900e6, 1, 0, false, false), reference - 6.0, 1e-9);
}

// Entries of the block file that were never programmed (erased memory, all
// bytes 0xFF: NaN). Where one is erased it brings no temperature change (the
// level is the one at the reference block's 10 degrees C, where the stepped
// file corrects nothing), and none at all where block 6 lacks it too;
// elsewhere the level is the intact file's.
namespace erased {

using File = std::vector<std::uint8_t>;

// Doubles of block b from index first on.
void Erase(File& file, int b, int first, int count) {
  const std::size_t at = (static_cast<std::size_t>(b) * panel::kBlockDoubles + static_cast<std::size_t>(first)) * 8;
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 8 * count, std::uint8_t{0xFF});
}
// Level tables: attenuation index k's 150 low-band then 426 high-band steps.
int LevelLow(int k, int f) { return 104 + (panel::kLowBandSteps + panel::kHighBandSteps) * k + f; }
int LevelHigh(int k, int f) { return LevelLow(k, panel::kLowBandSteps + f); }
constexpr int kPreampHigh = 104 + (panel::kLowBandSteps + panel::kHighBandSteps) * panel::kAttenSteps + 150;
constexpr int kIFOffsetHigh = kPreampHigh + 426 + 150;

// Every table's entry at high-band step f (150 MHz + f x 10 MHz), in every block.
void EraseHighBandStep(File& file, int f) {
  for (int b = 0; b < panel::kTemperatureBlocks; ++b) {
    for (int k = 0; k < panel::kAttenSteps; ++k) Erase(file, b, LevelHigh(k, f), 1);
    Erase(file, b, kPreampHigh + f, 1);
    Erase(file, b, kIFOffsetHigh + f, 1);
  }
}
void EraseLowBandLevels(File& file, int f) {
  for (int b = 0; b < panel::kTemperatureBlocks; ++b) {
    for (int k = 0; k < panel::kAttenSteps; ++k) Erase(file, b, LevelLow(k, f), 1);
  }
}

struct Case {
  const char* what;
  void (*erase)(File&);
  double freq;
  int atten;
  bool preamp;
  double temperature;  // blocks sit at -20 + 5 b degrees C
  bool uncorrected;    // else the intact file's level
};

const Case kCases[] = {
    {"high-band step never programmed", [](File& f) { EraseHighBandStep(f, 75); }, 900e6, 0, true, 40, true},
    {"high-band step never programmed, next step", [](File& f) { EraseHighBandStep(f, 75); }, 910e6, 0, true, 40,
     false},
    {"low-band step never programmed", [](File& f) { EraseLowBandLevels(f, 50); }, 50e6, 2, false, 40, true},
    {"low-band step never programmed, other step", [](File& f) { EraseLowBandLevels(f, 50); }, 60e6, 2, false, 40,
     false},
    // Block 12 (40 degrees C) has no temperature: 40 cannot be placed
    // between blocks 11 and 12, so block 6 stands alone.
    {"block never programmed", [](File& f) { Erase(f, 12, 0, panel::kBlockDoubles); }, 900e6, 1, false, 40, true},
    {"block never programmed, other blocks", [](File& f) { Erase(f, 12, 0, panel::kBlockDoubles); }, 900e6, 1,
     false, 30, false},
    {"reference block never programmed", [](File& f) { Erase(f, 6, 0, panel::kBlockDoubles); }, 900e6, 1, false,
     40, true},
    // Block 8's level at 900 MHz, index 0: at block 8's own 20 degrees C it
    // reads as block 6's.
    {"one entry damaged in one block", [](File& f) { Erase(f, 8, LevelHigh(0, 75), 1); }, 900e6, 0, false, 20,
     true},
    {"one entry damaged in one block, other index", [](File& f) { Erase(f, 8, LevelHigh(0, 75), 1); }, 900e6, 1,
     false, 20, false},
};

}  // namespace erased

TEST_F(PanelCorrectionsTest, ErasedBlockEntriesGiveFiniteUncorrectedLevels) {
  constexpr double kReferenceTemperature = 10.0;  // block 6's
  WriteQvx();
  auto loaded = [](const erased::File& file) {
    std::ofstream("D12345678.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    auto c = std::make_unique<CVTCorrections>();
    c->serialNumber = kSerial;
    c->useTemperatureCal = true;
    EXPECT_EQ(c->ReadCalData(nullptr), 0);
    return c;
  };
  const erased::File intactFile = panel_test::SteppedTemperatureFile();
  const std::unique_ptr<CVTCorrections> intact = loaded(intactFile);
  auto level = [](CVTCorrections& c, const erased::Case& k, double temperature) {
    c.temperature = temperature;
    return c.CalcIFClip(k.freq, 1, k.atten, k.preamp, false);
  };
  for (const erased::Case& k : erased::kCases) {
    SCOPED_TRACE(k.what);
    erased::File file = intactFile;
    k.erase(file);
    const std::unique_ptr<CVTCorrections> c = loaded(file);
    const double value = level(*c, k, k.temperature);
    ASSERT_TRUE(std::isfinite(value));
    const double corrected = level(*intact, k, k.temperature);
    EXPECT_NEAR(value, k.uncorrected ? level(*intact, k, kReferenceTemperature) : corrected, 1e-9);
    if (k.uncorrected) {
      EXPECT_GT(std::fabs(value - corrected), 0.5);
    }
  }
}

TEST(PanelDecimatorFlatnessTest, DroopTable) {
  EXPECT_NEAR(CVTCorrections::GetDecimatorFlatness(1, 0.0), std::pow(10.0, 0.06), 1e-12);
  // Decimation 4 at 10 kHz reads entry 40 (0.415) at x = 40; 10.375 kHz lies
  // halfway between entries 41 (0.434) and 42 (0.45).
  EXPECT_NEAR(CVTCorrections::GetDecimatorFlatness(4, 10e3), std::pow(10.0, (0.6 - 0.415) / 10), 1e-12);
  EXPECT_NEAR(CVTCorrections::GetDecimatorFlatness(4, 10.375e3), std::pow(10.0, (0.6 - 0.442) / 10), 1e-12);
  EXPECT_NEAR(CVTCorrections::GetDecimatorFlatness(4, -10e3), CVTCorrections::GetDecimatorFlatness(4, 10e3), 1e-15);
  // Past the table the last segment extends.
  const double past = 0.6 - (-0.196 + 2.5 * (-0.247 + 0.196));
  EXPECT_NEAR(CVTCorrections::GetDecimatorFlatness(1, 126.5e3), std::pow(10.0, past / 10), 1e-9);
  // An offset no int can hold still reads the last segment (a slow sweep at
  // the top of the range once crashed on one).
  EXPECT_TRUE(std::isinf(CVTCorrections::GetDecimatorFlatness(16, 3e12)));
}

}  // namespace

namespace {

class PanelTrackingGeneratorTest : public panel_test::PanelFixture {};

TEST_F(PanelTrackingGeneratorTest, AttenuatorNearestTheLevelCurrentWinsCloseCalls) {
  const std::vector<std::uint8_t> file = panel_test::SteppedTgFile();
  std::ofstream("TG00000042.qvx", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  CVTCorrections c;
  c.tgSerialNumber = 42;
  ASSERT_EQ(c.LoadTGCalFile(), 1);
  // From 28 MHz the base drops by 0.7 - f x 1e-10 dB: 0.69 dB at 100 MHz.
  const double base = -0.69;
  EXPECT_EQ(c.GetBestAttenSetting(100e6, base - 5.0, 0), 5);
  EXPECT_EQ(c.GetBestAttenSetting(100e6, base - 5.52, 6), 6);
  EXPECT_EQ(c.GetBestAttenSetting(100e6, base - 5.52, 5), 5);
  EXPECT_EQ(c.GetBestAttenSetting(10e6, -31.0, 0), 31);
  EXPECT_EQ(c.GetBestAttenSetting(4.4e9, 0.0, 3), 0);
  c.tgSerialNumber = 43;
  EXPECT_EQ(c.LoadTGCalFile(), 0);
}

}  // namespace
}  // namespace panel_test
