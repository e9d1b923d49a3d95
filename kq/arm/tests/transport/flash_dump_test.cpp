// The paged flash dump: 's' 0x01, then one 'E' page read per page, each
// answered by a 4-byte word and the page; a dump that breaks off fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kq/arm/tests/support/arm_link_fixture.h"

namespace kqarm_test {
namespace {

constexpr int kPage = 4096;

class ArmFlashDump : public ArmLinkFixture {};

TEST_F(ArmFlashDump, PagesRoundTripIntoTheImageAndBlock) {
  for (const bool kq30 : {false, true}) {
    sim::kq::KqSetup setup = kq30 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    const int pages = kq30 ? 141 : 115;
    // Every page the dump asks for holds a pattern (KQ10 page 0: the image).
    setup.flash = sim::kq::PatternBytes(static_cast<std::size_t>(pages) * kPage, 9);
    const std::vector<std::uint8_t> flash = setup.flash;
    kqarm::DeviceInterface& link = kq30 ? OpenKQ30(setup) : OpenKQ10(setup);

    std::vector<std::uint8_t> eeprom(kPage, 0xEE);
    std::vector<std::uint8_t> block(768000, 0xEE);
    ASSERT_TRUE(link.ReadBinFile(eeprom.data(), block.data(), kq30)) << kq30;

    const std::vector<Bytes> commands = Commands();
    ASSERT_EQ(commands.size(), static_cast<std::size_t>(pages) + 1) << kq30;
    EXPECT_EQ(commands[0], (Bytes{'s', 0x01}));
    EXPECT_EQ(commands[1], (Bytes{'E', 0x55, 0xAA, 0x03, 0x00}));
    EXPECT_EQ(commands.back(), (Bytes{'E', 0x55, 0xAA, 0x03, static_cast<std::uint8_t>(pages - 1)}));

    const auto blockFrom = kq30 ? flash.begin() : flash.begin() + kPage;
    const std::size_t blockBytes = flash.end() - blockFrom;
    EXPECT_TRUE(std::equal(blockFrom, flash.end(), block.begin())) << kq30;
    EXPECT_EQ(block[blockBytes], 0xEE) << "written past the block";
    // A KQ30 dump has no image page: the image is left alone.
    const std::vector<std::uint8_t> image =
        kq30 ? std::vector<std::uint8_t>(kPage, 0xEE) : std::vector<std::uint8_t>(flash.begin(), flash.begin() + kPage);
    EXPECT_EQ(eeprom, image) << kq30;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(ArmFlashDump, APageCutShortFailsTheDump) {
  kqarm::DeviceInterface& link = OpenKQ10();
  Unit().LimitDataBytes(10 * 4100 + 2000);
  std::vector<std::uint8_t> eeprom(kPage);
  std::vector<std::uint8_t> block(768000);
  EXPECT_FALSE(link.ReadBinFile(eeprom.data(), block.data(), false));
  // It stopped at the page that came short.
  EXPECT_EQ(Commands().size(), 1u + 11u);
}

}  // namespace
}  // namespace kqarm_test
