// The YQ70 aux block as a host reads it: each field at its byte offset, the
// 52-bit tick counter split over two words, the ring state's bit fields and
// the temperature word.

#include "sim/yq/aux_block.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/common/tests/command_packets.h"

namespace sim::yq {
namespace {

using sim::testing::U16At;
using sim::testing::U32At;

TEST(YqAuxBlock, FieldsSitAtTheirOffsets) {
  std::array<std::uint32_t, kNmeaRingWords> ring{};
  ring[0] = 0x50475224;  // "$RGP"
  ring[511] = 0xA5A5A5A5;
  AuxFields f;
  f.firmwareRevision = 31;
  f.tickCounter = 0xFABCDE12345678ull;  // beyond 52 bits: the top is not sent
  f.triggerTicks = 0x0000000123456789ull;
  f.ppsTicks = 0x0000000222222222ull;
  f.blockTicks = 0x0000000333333333ull;
  f.ringWriteIndex = 0x1AB;
  f.ppsSequence = 2;
  f.ringReadIndex = 0x0CD;
  f.timebaseDac = 0x8123;
  f.statusWord = kStatusNoDithering | kStatusDataLost | kStatusGpsDisciplined;
  f.supplyVoltage = 907;
  f.supplyCurrent = 600;
  f.firmwareMinor = 7;
  f.firmwareMajor = 2;
  f.fanReading = 30720;
  f.fanSetPoint = 720;
  f.temperature = TemperatureWord(25.0);
  f.nmeaRing = ring;
  // The 0x55 fill exposes bytes the writer skips: offsets 52 and 4092 can read as zero below only
  // if WriteAuxBlock clears them itself.
  std::vector<std::uint8_t> block(kAuxBlockBytes, 0x55);
  WriteAuxBlock(f, std::span<std::uint8_t, kAuxBlockBytes>(block.data(), kAuxBlockBytes));

  struct Field {
    std::size_t offset;
    std::uint32_t expected;
  };
  // Tick counters go out low word first: 0xFABCDE12345678 gives 0x12345678 at 8 and, cut to 20
  // bits, 0xABCDE at 12. In the ring state at 40, the write index starts at bit 9, the sequence
  // number at bit 18 and the read index at bit 20. The ring itself starts at 4096, so its word 511
  // lies at 6140.
  const Field words[] = {
      {0, 0x41555831}, {4, 31},         {8, 0x12345678},                  {12, 0xABCDE},
      {16, 0x23456789}, {20, 0x1},      {24, 0x22222222},                 {28, 0x2},
      {32, 0x33333333}, {36, 0x3},      {40, 0x1AB << 9 | 2 << 18 | 0x0CD << 20},
      {44, 0x8123},     {48, 0x601},    {4096, 0x50475224},               {4096 + 4 * 511, 0xA5A5A5A5},
  };
  for (const Field& w : words) EXPECT_EQ(U32At(block, w.offset), w.expected) << "offset " << w.offset;
  const Field halves[] = {{68, 907}, {74, 600}, {76, 7}, {78, 2}, {80, 30720}, {82, 720}, {88, 100 << 2}};
  for (const Field& h : halves) EXPECT_EQ(U16At(block, h.offset), h.expected) << "offset " << h.offset;
  EXPECT_EQ(U32At(block, 52), 0u) << "reserved bytes are zero";
  EXPECT_EQ(U32At(block, 4092), 0u);
}

TEST(YqAuxBlock, TemperatureWordIsElevenBitTwosComplementInQuarterDegrees) {
  struct Case {
    double celsius;
    std::uint16_t word;
  };
  // The quarter-degree count sits in bits 2 to 11 and the sign in bit 12. For -6.0 the count is
  // -24, which is 1000 modulo 1024, plus the sign bit. The clamped -256 is -1024 quarters, so the
  // low ten bits are zero and the sign bit stands alone.
  const Case cases[] = {
      {25.0, 100 << 2},
      {-6.0, (1000 << 2) | 0x1000},  // -(1024 - 1000) x 0.25
      {0.25, 1 << 2},
      {-300.0, 0x1000},  // clamped to -256
  };
  for (const Case& c : cases) EXPECT_EQ(TemperatureWord(c.celsius), c.word) << c.celsius;
}

}  // namespace
}  // namespace sim::yq
