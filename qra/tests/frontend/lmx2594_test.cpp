// Synthesizer frames written out from the register layout, and the VCO table.

#include "qra/core/frontend/lmx2594.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qra_test {
namespace {

uint32_t Frame(uint32_t reg, uint32_t value) { return (reg << 16 | value) << 8 | 0x0D; }

// The registers a frame list writes (the last value of each).
std::map<int, uint32_t> Registers(const qra::CommandWords& words) {
  std::map<int, uint32_t> regs;
  for (int i = 0; i < words.Size(); ++i) {
    EXPECT_EQ(words.Data()[i] & 0xFF, 0x0Du);
    regs[static_cast<int>(words.Data()[i] >> 24)] = (words.Data()[i] >> 8) & 0xFFFF;
  }
  return regs;
}

std::vector<uint32_t> Retune(double mhz, bool isQRA80, const qra::QraCBBData& table = {}) {
  qra::CommandWords words;
  qra::LMX2594::SetFrequency(words, mhz, false, isQRA80, table);
  return {words.Data(), words.Data() + words.Size()};
}

TEST(LMX2594Test, InitialisationWords) {
  qra::CommandWords words;
  qra::LMX2594::AddInitialize(words);
  ASSERT_EQ(words.Size(), 21);
  EXPECT_EQ(words.Data()[0], 0x00B7002Fu);
  EXPECT_EQ(words.Data()[1], 0x0802001Fu);
  EXPECT_EQ(words.Data()[2], 0x0025160Du);
  EXPECT_EQ(words.Data()[20], 0x00271C0Du);
}

TEST(LMX2594Test, Qra50At1GHzFrameByFrame) {
  // Lower path: output 2000 MHz, VCO 8000 MHz divided by 4 (code 1), N 50;
  // core 1 started a fraction 500/1100 into its range.
  const std::vector<uint32_t> expected = {
      Frame(0x4E, 0x0001 | 95 << 1), Frame(0x14, 0xC448 | 1 << 11), Frame(0x11, 272),
      Frame(0x4B, 0x0800 | 1 << 6),  Frame(0x27, 0x3800),           Frame(0x26, 0x1C9C),
      Frame(0x2C, 0x3264),           Frame(0x2B, 0),                Frame(0x2A, 0),
      Frame(0x25, 0x0504),           Frame(0x24, 50),               Frame(0x1F, 0x43EC),
      Frame(0x00, 0x271C)};
  EXPECT_EQ(Retune(1000.0, false), expected);
}

struct FrequencyPlanCase {
  const char* name;
  double mhz;
  bool isQRA80;
  std::map<int, uint32_t> registers;  // a selection
};

TEST(LMX2594Test, FrequencyPlans) {
  const FrequencyPlanCase cases[] = {
      // Upper path: 800 MHz out, VCO 6400 → 9600 MHz with divider 12 (code 4).
      {"QRA50 800 MHz", 800, false, {{0x4B, 0x0900}, {0x24, 60}, {0x2C, 0x32A4}, {0x1F, 0x43EC}}},
      // Doubled output 60 MHz: VCO 7680 MHz, divider 128, code 11 then 12.
      {"QRA50 30 MHz", 30, false, {{0x4B, 0x0B00}, {0x24, 48}, {0x2C, 0x3264}}},
      // Upper path inside 3400 … 4380: register 0x2C = 0x0FA4; VCO 14000 MHz,
      // N 87 and 80 MHz left: numerator 240e6.
      {"QRA50 3.5 GHz", 3500, false, {{0x2C, 0x0FA4}, {0x25, 0x0604}, {0x24, 87}, {0x2B, 0x1C00}, {0x2A, 0x0E4E}}},
      {"QRA50 2 GHz", 2000, false, {{0x2C, 0x0F64}, {0x4B, 0x0800}}},  // output 4000 MHz, lower path
      // VCO straight out at 7500 MHz, doubled to 15 GHz: N 46, numerator 420e6.
      {"QRA80 15 GHz", 15000, true, {{0x2D, 0xC8F2}, {0x4B, 0x0840}, {0x24, 46}, {0x2B, 0xB100}, {0x2A, 0x1908},
                                     {0x2C, 0x32A4}, {0x14, 0xCC48}, {0x4E, 0x0001 | 164 << 1}, {0x11, 299}}},
      // Band 3 below 7500 MHz: VCO 14000 MHz divided by 2 (code 0).
      {"QRA80 7 GHz", 7000, true, {{0x2D, 0xC0F2}, {0x4B, 0x0800}, {0x1F, 0x03EC}, {0x2C, 0x32A4}}},
      {"QRA80 1 GHz", 1000, true, {{0x2D, 0xC0F2}, {0x2C, 0x0064}, {0x24, 50}}},
      // A request a hundredth of a hertz below 1 GHz: the numerator rounds up
      // to a whole N.
      {"QRA50 1 GHz − 0.01 Hz", 1000.0 - 1e-8, false, {{0x24, 50}, {0x2B, 0}, {0x2A, 0}}},
  };
  for (const FrequencyPlanCase& c : cases) {
    qra::CommandWords words;
    double mhz = c.mhz;
    qra::LMX2594::SetFrequency(words, mhz, false, c.isQRA80, qra::QraCBBData{});
    EXPECT_EQ(mhz, c.mhz) << c.name;  // reported back only with digital tuning
    const std::map<int, uint32_t> regs = Registers(words);
    for (const auto& [reg, value] : c.registers) {
      ASSERT_TRUE(regs.count(reg)) << c.name << ": register " << std::hex << reg;
      EXPECT_EQ(regs.at(reg), value) << c.name << ": register " << std::hex << reg;
    }
  }
  // The digital band of the QRA80 gets no frames at all.
  EXPECT_TRUE(Retune(10.0, true).empty());
  EXPECT_TRUE(Retune(17.5, true).empty());
}

TEST(LMX2594Test, VcoTableStartValues) {
  qra::QraCBBData table;
  EXPECT_FALSE(table.Present());
  table.core[0] = 0;  // row 0 no longer erased: the table exists
  table.core[1] = 3;
  table.capacitor[1] = 77;
  table.dacCurrent[1] = 88;
  table.core[26] = 9;  // 8000 MHz: a core the chip does not have
  table.capacitor[26] = 1;
  table.dacCurrent[26] = 2;
  std::map<int, uint32_t> regs = Registers([&] {
    qra::CommandWords words;
    double mhz = 15000;  // VCO 7500 MHz: row 1
    qra::LMX2594::SetFrequency(words, mhz, false, true, table);
    return words;
  }());
  EXPECT_EQ(regs[0x14], 0xC448u | 3 << 11);
  EXPECT_EQ(regs[0x4E], 0x0001u | 77 << 1);
  EXPECT_EQ(regs[0x11], 88u);
  // The row with core 9 is ignored: the chip's own core table decides.
  EXPECT_EQ(Retune(1000.0, false, table), Retune(1000.0, false));

  // Erased in all three arrays of row 0: absent, whatever later rows hold.
  qra::QraCBBData erased;
  erased.core[1] = 3;
  EXPECT_FALSE(erased.Present());
  EXPECT_EQ(Retune(15000.0, true, erased), Retune(15000.0, true));
}

}  // namespace
}  // namespace qra_test
