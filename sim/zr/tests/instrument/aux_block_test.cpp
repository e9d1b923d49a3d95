// The aux block writer: every field at its byte offset, little-endian, and the
// sensor encodings the host decodes.

#include "sim/zr/aux_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "sim/common/tests/command_packets.h"

namespace sim::zr::testing {
using namespace sim::testing;  // the hand-built packets every simulated unit is tested with
namespace {

TEST(AuxBlock, FieldsLandAtTheirByteOffsets) {
  // Each ring entry carries its own index, so a shifted or truncated copy shows up: entry 511 must
  // land at 2048 + 4 * 511 = 4092.
  std::vector<std::uint32_t> ring(kTriggerRingEntries);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = 0xA0000000u + static_cast<std::uint32_t>(i);
  AuxFields f;
  // Values such as this one have four different bytes, so a reversed byte order fails as surely as
  // a wrong offset.
  f.statusWord = 0x11121314;
  f.auxCounter = 0x21222324;
  f.ppsCounter = 0x31323334;
  f.triggerWriteIndex = 0x1FF;
  f.nmeaFlags = kNmeaWritingHalf1;
  f.nmeaLengthWords = 0x4142;
  f.sampleCounter = 0x51525354;
  f.statusFlags = kStatusJesdNotReady | kStatusGpsDisciplined;
  f.timebaseDac = 0x6162;
  f.loReadback = 0x71727374;
  f.fpgaTemperatureRaw = 0x0213;
  f.gpioInputs = 0xA5;
  f.monitorMillivolts = {0x0101, 0x0202, 0x0303, 0x0404};
  f.firmwareMinor = 0x0506;
  f.firmwareMajor = 0x0708;
  f.temperatureSensor76 = 0x0190;
  f.temperatureSensors = {0x1FF0, 0x0011, 0x0022, 0x0033};
  f.triggerRing = ring;
  const std::string half0 = "$GPRMC,first\r\n";
  const std::string half1(2000, 'x');  // longer than a half: cut at 1024 bytes
  f.nmeaHalves = {half0, half1};

  // The block starts out as 0xEE, so a reserved byte that the writer leaves untouched fails the
  // zero checks below instead of passing by luck.
  std::vector<std::uint8_t> block(kAuxBlockBytes, 0xEE);
  WriteAuxBlock(f, std::span<std::uint8_t, kAuxBlockBytes>(block.data(), kAuxBlockBytes));

  struct Field {
    std::size_t offset;
    int bytes;
    std::uint32_t value;
  };
  const Field fields[] = {
      {0, 4, kAuxMagic},        {4, 4, 0x11121314},   {8, 4, 0x21222324}, {12, 4, 0x31323334},
      {16, 4, 0x1FF},           {20, 2, 0x100},       {22, 2, 0x4142},    {24, 4, 0x51525354},
      {28, 4, 0x18},            {32, 2, 0},           {34, 2, 0x6162},    {36, 4, 0x71727374},
      {40, 2, 0x0213},          {44, 4, 0xA5},        {52, 4, 0},         {64, 2, 0x0101},
      {66, 2, 0x0202},          {68, 2, 0x0303},      {70, 2, 0x0404},    {72, 2, 0x0506},
      {74, 2, 0x0708},          {76, 2, 0x0190},      {80, 2, 0x1FF0},    {82, 2, 0x0011},
      {84, 2, 0x0022},          {86, 2, 0x0033},      {128, 2, 0xFFFF},   {130, 2, 0},
      {2048, 4, 0xA0000000},    {4092, 4, 0xA00001FF}, {6144, 4, 0},
  };
  for (const Field& field : fields) {
    // Two-byte fields are read on their own, since a four-byte read would pull in the neighbour,
    // as with bytes 64 and 66.
    const std::uint32_t got = field.bytes == 4 ? U32At(block, field.offset) : U16At(block, field.offset);
    EXPECT_EQ(got, field.value) << "byte " << field.offset;
  }
  EXPECT_EQ(std::string(block.begin() + 4096, block.begin() + 4096 + half0.size()), half0);
  EXPECT_EQ(block[4096 + half0.size()], 0) << "the rest of a half is zero";
  // A count of 1024 means the cut text fills its half completely, with no terminating zero; the
  // zero range from 6144 on shows that the rest did not spill over.
  EXPECT_EQ(std::count(block.begin() + 5120, block.begin() + 6144, 'x'), 1024);
  for (auto [from, to] : {std::pair<std::size_t, std::size_t>{88, 128}, {136, 2048}, {6144, 8192}}) {
    EXPECT_TRUE(std::all_of(block.begin() + from, block.begin() + to, [](auto b) { return b == 0; }))
        << "reserved bytes " << from << " .. " << to << " are zero";
  }
}

TEST(AuxBlock, SensorEncodingsMatchTheHostsDecoding) {
  struct Case {
    double celsius;
    std::uint16_t word;
  };
  // m = bits 2-11 in 0.25 degC steps; with bit 12 the value is -(1024 - m) / 4.
  for (const Case& c : {Case{25.0, 0x0190}, Case{-1.0, 0x1FF0}, Case{0.0, 0x0000},
                        Case{-256.0, 0x1000}, Case{300.0, 0x0FFC}}) {
    // 25 degC is 100 steps, shifted left by two to 0x190. For -1 degC, m is 1020, giving 0xFF0
    // plus bit 12. At -256 degC m is 0, the lowest code, while 300 degC would need 1200 steps and
    // is held at the largest, 1023.
    EXPECT_EQ(TemperatureSensorWord(c.celsius), c.word) << c.celsius;
  }
  // 0.6767578125 degC per count above -265 degC: 532 reads 95.035 degC.
  EXPECT_EQ(FpgaTemperatureRaw(95.035), 532);
  // Both inputs lie a hair below the exact value of their count (531 reads 94.3584 degC), so the
  // conversion has to round to nearest; truncation would give 530 here.
  EXPECT_EQ(FpgaTemperatureRaw(94.358), 531);
}

}  // namespace
}  // namespace sim::zr::testing
