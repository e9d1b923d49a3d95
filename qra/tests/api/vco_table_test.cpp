// The VCO table measurement through its export, against a simulated unit
// with the production serial number: the set-up frames, the fraction each
// row tunes to, the rows read back, and the failures that end it (a
// synthesizer that never locks ends the measurement instead of hanging it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using VcoTableTest = GeneratorTest;

constexpr int kProductionSerial = 11111111;

// True when `frames` holds `wanted` as consecutive frames.
bool HasSequence(const std::vector<uint32_t>& frames, const std::vector<uint32_t>& wanted) {
  return std::search(frames.begin(), frames.end(), wanted.begin(), wanted.end()) != frames.end();
}

TEST_F(VcoTableTest, EveryRowIsTunedAndReadBackAndTheRowsAboveTheVcoAreZero) {
  auto unit = Plug(Model::QRA50, kProductionSerial, false);
  std::vector<std::vector<uint32_t>> table{{1, 2, 3}};
  ASSERT_EQ(qraGetCBBTable(table), qraNoError);
  ASSERT_EQ(table.size(), 396u);
  // The simulated synthesizer locks on core 3, capacitor 0x5A, DAC current 0x123.
  EXPECT_EQ(table[0], (std::vector<uint32_t>{1870, 3, 0x5A, 0x123}));
  EXPECT_EQ(table[377], (std::vector<uint32_t>{3755, 3, 0x5A, 0x123}));
  for (size_t row = 378; row < 396; ++row) {
    EXPECT_EQ(table[row], (std::vector<uint32_t>{static_cast<uint32_t>(1870 + 5 * row), 0, 0, 0})) << row;
  }

  const std::vector<uint32_t> frames = unit->LmxFrames();
  ASSERT_GE(frames.size(), 19u);
  EXPECT_EQ(frames[0], 0x002516u);
  EXPECT_EQ(frames[18], 0x002718u);
  // 7480 MHz = 160 × 46.75: N 46, 3/4. 7500 MHz = 160 × 46.875: 7/8.
  // 7640 MHz = 160 × 47.75. 7520 MHz = 160 × 47: no fraction.
  EXPECT_TRUE(HasSequence(frames, {0x2B0003, 0x2A0000, 0x270004, 0x260000, 0x24002E, 0x220000, 0x002718}));
  EXPECT_TRUE(HasSequence(frames, {0x2B0007, 0x2A0000, 0x270008, 0x260000, 0x24002E, 0x220000, 0x002718}));
  EXPECT_TRUE(HasSequence(frames, {0x2B0000, 0x2A0000, 0x27FFFF, 0x26FFFF, 0x24002F, 0x220000, 0x002718}));
  EXPECT_FALSE(unit->StreamError());

  int serials[8];
  int count = 8;
  ASSERT_EQ(qraGetDeviceList(serials, &count), qraNoError);
  EXPECT_EQ(count, 1) << "the measurement releases the unit";
}

TEST_F(VcoTableTest, NoUnitOrASynthesizerThatNeverLocksEndsItWithAFailure) {
  std::vector<std::vector<uint32_t>> table;
  EXPECT_EQ(qraGetCBBTable(table), qraOpenErr);
  EXPECT_TRUE(table.empty());

  auto unit = Plug(Model::QRA80, kProductionSerial, false);
  unit->SetSynthesizerNeverLocks(true);
  EXPECT_EQ(qraGetCBBTable(table), qraInvalidOperationErr);
  EXPECT_TRUE(table.empty()) << "no row locked";
}

}  // namespace
}  // namespace qra_test
