// The simulated accessory's reading of SLIP frames and its EEPROM answers,
// fed raw bytes (no host code involved).

#include <gtest/gtest.h>

#include "sim/tg/simulated_tg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SimulatedTg, DecodesFramesAcrossWritesAndFlagsBadEscapes) {
  sim::tg::CalImage image{};
  sim::tg::SimulatedTg accessory(image);
  std::vector<std::uint8_t> toHost;
  const Bytes first = {'F', 0xDB, 0xDC, 0x01};
  const Bytes rest = {0xDB, 0xDD, 0xC0, 0xC0, 'A', 0xDB, 0x11, 0xC0};
  accessory.Receive(first.data(), first.size(), toHost);
  EXPECT_TRUE(accessory.Frames().empty()) << "no frame before its end byte";
  accessory.Receive(rest.data(), rest.size(), toHost);

  const std::vector<sim::tg::Frame> frames = accessory.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].bytes, (Bytes{'F', 0xC0, 0x01, 0xDB}));
  EXPECT_FALSE(frames[0].badEscape);
  EXPECT_TRUE(frames[1].bytes.empty());
  EXPECT_TRUE(frames[2].badEscape);
  EXPECT_TRUE(toHost.empty());
}

TEST(SimulatedTg, AnswersEepromReadsWithTheCalibrationBytes) {
  sim::tg::CalImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  sim::tg::SimulatedTg accessory(image);
  accessory.AnswerEepromReads(1);
  std::vector<std::uint8_t> toHost;
  const Bytes read = {'E', 0xFF, 0x01, 0x04, 0x01, 0xC0};  // address 0x104
  accessory.Receive(read.data(), read.size(), toHost);
  EXPECT_EQ(toHost, (Bytes{0x04, 0x05, 0x06, 0x07}));
  accessory.Receive(read.data(), read.size(), toHost);
  EXPECT_EQ(toHost.size(), 4u) << "silent after the answered reads";
  EXPECT_EQ(accessory.EepromReads(), 2);
  EXPECT_TRUE(accessory.Frames().empty());
  EXPECT_EQ(accessory.Frames(true).size(), 2u);
}

}  // namespace
