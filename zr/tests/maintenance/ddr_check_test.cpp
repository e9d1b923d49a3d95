// The capture memory check against the simulated run program's DDR patterns:
// both passes over the memory, a single wrong word, a failed read.

#include <gtest/gtest.h>

#include "zr/core/transport/command_list.h"
#include "zr/core/maintenance/ddr_check.h"
#include "zr/tests/maintenance/instrument_transport.h"

namespace zr_test {

using namespace zr;

namespace {


// 64 reads of 32 blocks per pass: the first words of the memory (0, 0, 1, ...)
// and blocks well past them, without moving all 2 GiB twice.
constexpr uint32_t kBlocks = 2048;
constexpr int kReadsPerPass = static_cast<int>(kBlocks / kDDRBlocksPerRead);

class DDRCheck : public testing::Test {
 protected:
  void TearDown() override { EnableDDRDebugMode(false, false); }
};

TEST_F(DDRCheck, BothPassesMatchAnIntactMemory) {
  InstrumentTransport unit;
  ZrBool ok = zrFalse;
  EXPECT_EQ(CheckDDRMemory(unit, kBlocks, ok), zrNoError);
  EXPECT_EQ(ok, zrTrue);
  EXPECT_EQ(unit.dataTransfers, 2 * kReadsPerPass);
}

TEST_F(DDRCheck, OneWrongWordClearsOkButTheCheckRunsToTheEnd) {
  struct Case {
    const char* name;
    int transfer;
    size_t byte;
  };
  const Case cases[] = {
      {"word 0 of the first pass", 0, 0},
      {"word 1 of the second pass", kReadsPerPass, 4},
      {"last word of the memory", 2 * kReadsPerPass - 1, 262143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentTransport unit;
    unit.corruptTransfer = c.transfer;
    unit.corruptByte = c.byte;
    ZrBool ok = zrTrue;
    EXPECT_EQ(CheckDDRMemory(unit, kBlocks, ok), zrNoError);
    EXPECT_EQ(ok, zrFalse);
    EXPECT_EQ(unit.dataTransfers, 2 * kReadsPerPass);
  }
}

TEST_F(DDRCheck, AShortReadEndsTheCheckAtOnce) {
  InstrumentTransport unit;
  unit.shortTransfer = 5;
  ZrBool ok = zrFalse;
  EXPECT_EQ(CheckDDRMemory(unit, kBlocks, ok), zrConnectionLostErr);
  EXPECT_EQ(ok, zrTrue);  // the five reads before it matched
  EXPECT_EQ(unit.dataTransfers, 6);
}

}  // namespace

}  // namespace zr_test
