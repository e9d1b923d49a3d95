/*
 * Builds command packets and hands their bytes to the simulated unit's own parser, so that writer
 * and reader must agree on offsets, byte order and guard values. The other tests ask a built
 * packet what it implies for the host: how many pairs a sweep returns, and whether it starts or
 * stops streaming. The packets are built anew in each test, so no state passes between them.
 */
#include "wz/core/transport/device_command.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/wz/command_packet.h"

namespace wz_test {
using namespace wz;
namespace {

TEST(DeviceCommand, ClearedPacketIsZeroButForByteOne) {
  DeviceCommand command;
  command.SetOpcode(kOpPreset);
  command.SetU32(1020, 0xFFFFFFFF);
  command.Clear();
  for (int i = 0; i < DeviceCommand::kBytes; ++i) {
    ASSERT_EQ(command.Bytes()[i], i == 1 ? 4 : 0) << i;
  }
}

// 2051 is 0x0803, two different bytes, so a swapped order would be read back as 776. Offset 255 is
// the last byte of the page data.
TEST(DeviceCommand, FieldsAreLittleEndianAsTheUnitReadsThem) {
  DeviceCommand command;
  command.SetOpcode(kOpWriteFlashPage);
  command.SetU16(kFlashPageOffset, 2051);
  command.SetU16(kWriteGuardOffset, kFlashWriteGuard);
  command.SetU8(kFlashDataOffset + 255, 0x5A);
  const sim::wz::CommandPacket unit = sim::wz::ParseCommand({command.Bytes(), DeviceCommand::kBytes});
  EXPECT_EQ(unit.opcode, sim::wz::kWriteFlashPage);
  EXPECT_EQ(unit.page, 2051);
  EXPECT_EQ(unit.writeGuard, sim::wz::kFlashWriteGuard);
  EXPECT_EQ(unit.pageData[255], 0x5A);

  DeviceCommand erase;
  erase.SetOpcode(kOpEraseFlash);
  erase.SetU32(kEraseGuardOffset, kFlashEraseGuard);
  EXPECT_EQ(sim::wz::ParseCommand({erase.Bytes(), DeviceCommand::kBytes}).eraseGuard,
            sim::wz::kFlashEraseGuard);
}

DeviceCommand Sweep(const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
  DeviceCommand command;
  command.SetOpcode(kOpConfigure);
  command.SetU16(kModeOffset, kModeSweep);
  command.SetEntryCount(static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // The first four fields are nonzero, so a pair count that took one of them for blocks or steps
    // would come out wrong.
    command.SetEntry(static_cast<int>(i), {0x11223344, 1, 2, 3, entries[i].first, entries[i].second});
  }
  return command;
}

// Blocks are summed over the entries before the division by 16, which rounds down. The last case
// has 16 + 8 + 8 + 0 = 32 blocks, hence 2 pairs; rounding entry by entry would give only 1.
TEST(DeviceCommand, SweepPairsAreWholePairsOfAllEntriesBlocks) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // blocks per step, steps
    int pairs;
  };
  const Case cases[] = {
      {{{16, 1}}, 1},
      {{{32, 4}, {16, 2}}, 10},
      {{{12, 5}}, 3},  // 60 blocks: 3.75 pairs, the rest is never asked for
      {{{8, 1}}, 0},
      {{{2, 8}, {1, 8}, {4, 2}, {0, 100}}, 2},
  };
  for (const Case& c : cases) {
    const DeviceCommand command = Sweep(c.entries);
    EXPECT_EQ(command.SweepPairCount(), c.pairs);
    EXPECT_EQ(sim::wz::ParseCommand({command.Bytes(), DeviceCommand::kBytes}).sweepBlocks / 16,
              static_cast<uint64_t>(c.pairs));
  }
}

TEST(DeviceCommand, TrackingGeneratorSweepPairsCountEachPointOfEveryStep) {
  // Two entries of one step each, 10 points a step, 4 skipped in the first:
  // 16 points of 2 blocks.
  DeviceCommand command = Sweep({{2, 1}, {2, 1}});
  command.SetU16(kModeOffset, kModeTrackingSweep);
  command.SetU16(kTgSkipOffset, 4);
  command.SetU16(kTgPointsPerStepOffset, 10);
  EXPECT_TRUE(command.ReadsSweepData());
  // 16 points of 2 blocks are 32 blocks, two pairs of 16.
  EXPECT_EQ(command.SweepPairCount(), 2);
  // A sweep packet's bytes 8 and 10 count nothing.
  command.SetU16(kModeOffset, kModeSweep);
  // Counted as a plain sweep, the same entries are 2 + 2 = 4 blocks, less than one pair.
  EXPECT_EQ(command.SweepPairCount(), 0);
}

// The count field claims 65535 entries, but the sum has to stop at kMaxEntries. Each entry that
// fits is 16 blocks, so it adds exactly one pair.
TEST(DeviceCommand, AnEntryCountBeyondThePacketCountsTheEntriesThatFit) {
  DeviceCommand command = Sweep({});
  for (int i = 0; i < DeviceCommand::kMaxEntries; ++i) command.SetEntry(i, {0, 0, 0, 0, 16, 1});
  command.SetEntryCount(0xFFFF);
  EXPECT_EQ(command.SweepPairCount(), DeviceCommand::kMaxEntries);
}

// Starting and stopping are not opposites: a packet can be neither, as with 0x02, a sweep mode or
// another opcode.
TEST(DeviceCommand, StreamingStartAndStop) {
  struct Case {
    uint8_t opcode;
    uint16_t mode;
    uint8_t byte16;
    bool starts;
    bool stops;
  };
  const Case cases[] = {
      {kOpConfigure, kModeStream, 0, true, false},
      {kOpConfigure, kModeStreamContinuous, 0, true, false},
      {kOpConfigure, kModeStream, 0x01, false, true},
      // Bit 1 alone stops without asking for the end marker: no flush.
      {kOpConfigure, kModeStream, 0x02, false, false},
      {kOpConfigure, kModeSweep, 0x01, false, false},
      {kOpPortConfig, kModeStream, 0x01, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.opcode) << " mode " << c.mode << " byte16 "
                                      << int(c.byte16));
    DeviceCommand command;
    command.SetOpcode(c.opcode);
    command.SetU16(kModeOffset, c.mode);
    command.SetU8(kStopFlagsOffset, c.byte16);
    EXPECT_EQ(command.StartsStreaming(), c.starts);
    EXPECT_EQ(command.IsStopRequest(), c.stops);
  }
}

// The code is 11 minus the index, shifted left by 16: index 5 gives 6 << 16 = 0x60000. An index
// out of range gives 0, the same code as index 11.
TEST(UARTBaudRate, CodesForTheTwelveRates) {
  EXPECT_EQ(UARTBaudRateToConfigBits(0), 0xB0000u);
  EXPECT_EQ(UARTBaudRateToConfigBits(5), 0x60000u);
  EXPECT_EQ(UARTBaudRateToConfigBits(11), 0u);
  EXPECT_EQ(UARTBaudRateToConfigBits(12), 0u);
  EXPECT_EQ(UARTBaudRateToConfigBits(-1), 0u);
}

}  // namespace
}  // namespace wz_test
