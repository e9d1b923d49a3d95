// The networked run program without sockets: flash pages over UDP and their
// enable, the identity in aux word 13, dummy blocks, the command loop a former
// host left running, and words that only look like network words.

#include "sim/zr/udp_run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/common/tests/command_packets.h"
#include "sim/zr/aux_block.h"

namespace sim::zr::testing {
using namespace sim::testing;  // the hand-built packets every simulated unit is tested with
namespace {

constexpr std::size_t kUdpBlock = 8192;
constexpr std::uint32_t kEnableFlashRead[] = {Word(0x04, 1, 0x001), 2};
constexpr std::uint32_t kUdpFetchAux = Word(0x24, 0, 0);
constexpr std::uint32_t kDummyBlock = Word(0x2F, 0, 0);
constexpr std::uint32_t kStopLoop = Word(0x51, 0, 0);

// Flash byte b holds (b / 8192) mod 251 + b mod 7: every 8 KiB page differs.
std::uint8_t FlashByte(std::size_t b) { return static_cast<std::uint8_t>((b / kUdpBlock) % 251 + b % 7); }

class UdpRunProgramTest : public ::testing::Test {
 protected:
  explicit UdpRunProgramTest(bool zr90 = false, bool loopRunning = false)
      : instrument_({zr90, FirmwareVersion{7, 1, 0x1234}, Sensors{}}),
        program_(instrument_, flash_, {zr90, 12345678, FirmwareVersion{7, 1, 0x1234}}, loopRunning) {
    std::vector<std::uint8_t> image(2 * kUdpBlock);
    for (std::size_t b = 0; b < image.size(); ++b) image[b] = FlashByte(kFlashStart + b);
    flash_.Load(kFlashStart, image);
  }

  std::vector<std::uint8_t> Run(std::vector<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    program_.Execute(Packet(words), out);
    return out;
  }

  static constexpr std::size_t kFlashStart = 1 << 20;  // UDP page 128
  Instrument instrument_;
  SparseFlash flash_;
  UdpRunProgram program_;
};

TEST_F(UdpRunProgramTest, SendsFlashPagesOnlyWhileFlashReadIsEnabled) {
  EXPECT_TRUE(Run({Word(0x1E, 0, 129), Word(0x2E, 0, 0)}).empty());
  EXPECT_EQ(program_.UnhandledWords(), 1u);

  std::vector<std::uint32_t> words(std::begin(kEnableFlashRead), std::end(kEnableFlashRead));
  AppendWords(words, {Word(0x1E, 0, 129), Word(0x2E, 0, 0), Word(0, 0, 1), Word(0x1E, 0, 128), Word(0x2E, 0, 0)});
  const std::vector<std::uint8_t> out = Run(words);
  ASSERT_EQ(out.size(), 2 * kUdpBlock);
  for (std::size_t b = 0; b < kUdpBlock; ++b) {
    ASSERT_EQ(out[b], FlashByte(kFlashStart + kUdpBlock + b)) << b;
    ASSERT_EQ(out[kUdpBlock + b], FlashByte(kFlashStart + b)) << b;
  }
  EXPECT_EQ(program_.FlashPagesSent(), 2u);
  EXPECT_FALSE(program_.Fragmented());
  EXPECT_EQ(instrument_.UnhandledWords(), 0u);
}

TEST_F(UdpRunProgramTest, FragmentationFollowsRegisterOne) {
  Run({Word(0x04, 1, 0x001), 1});
  EXPECT_TRUE(program_.Fragmented());
  Run({Word(0x04, 1, 0x001), 0});
  EXPECT_FALSE(program_.Fragmented());
}

TEST_F(UdpRunProgramTest, DummyBlocksCountAndRegisterValuesAreNoCommands) {
  // The value of a register write looks like a dummy fetch; it is a value.
  const std::vector<std::uint8_t> out = Run({Word(0x04, 1, 0x010), kDummyBlock, kDummyBlock, kDummyBlock});
  ASSERT_EQ(out.size(), 2 * kUdpBlock);
  EXPECT_EQ(U32At(out, 0), 0u);
  EXPECT_EQ(U32At(out, kUdpBlock - 4), 0u);
  EXPECT_EQ(U32At(out, kUdpBlock), 1u);
  EXPECT_EQ(instrument_.Register(0x010), kDummyBlock);
}

struct IdentityCase {
  bool zr90;
  std::uint32_t word13;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << (c.zr90 ? "ZR90C" : "ZR80C"); }

class UdpIdentityTest : public UdpRunProgramTest, public ::testing::WithParamInterface<IdentityCase> {
 protected:
  UdpIdentityTest() : UdpRunProgramTest(GetParam().zr90) {}
};

TEST_P(UdpIdentityTest, AuxBlocksCarryTheUnitInWord13) {
  const std::vector<std::uint8_t> out = Run({kDummyBlock, kUdpFetchAux, kDummyBlock, kUdpFetchAux});
  ASSERT_EQ(out.size(), 4 * kUdpBlock);
  for (std::size_t aux : {kUdpBlock, 3 * kUdpBlock}) {
    const auto block = std::span(out).subspan(aux, kUdpBlock);
    EXPECT_EQ(U32At(block, 0), kAuxMagic);
    EXPECT_EQ(U32At(block, 4), 0x00071234u);  // major 7, revision 0x1234
    EXPECT_EQ(U32At(block, 52), GetParam().word13);
  }
  // The dummy blocks around them are left alone.
  EXPECT_EQ(U32At(out, 52), 0u);
  EXPECT_EQ(U32At(out, 2 * kUdpBlock + 52), 1u);
}

INSTANTIATE_TEST_SUITE_P(Families, UdpIdentityTest,
                         ::testing::Values(IdentityCase{false, 0x00BC614E}, IdentityCase{true, 0x80BC614E}),
                         [](const auto& info) { return std::string(info.param.zr90 ? "ZR90C" : "ZR80C"); });

class UdpCommandLoopTest : public UdpRunProgramTest {
 protected:
  UdpCommandLoopTest() : UdpRunProgramTest(false, true) {}
};

TEST_F(UdpCommandLoopTest, ALeftOverLoopIgnoresPacketsUntilTheStopWord) {
  EXPECT_TRUE(Run({kUdpFetchAux}).empty());
  EXPECT_EQ(program_.IgnoredPackets(), 1u);
  EXPECT_TRUE(program_.CommandLoopRunning());

  // The packet runs from the stop word on: one aux block, not two.
  const std::vector<std::uint8_t> out = Run({kUdpFetchAux, kStopLoop, Word(0, 0, 1), Word(0, 0, 0x4000), kUdpFetchAux});
  EXPECT_EQ(out.size(), kUdpBlock);
  EXPECT_FALSE(program_.CommandLoopRunning());
  EXPECT_EQ(Run({kUdpFetchAux}).size(), kUdpBlock);
}

}  // namespace
}  // namespace sim::zr::testing
