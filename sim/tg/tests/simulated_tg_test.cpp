// The simulated accessory's reading of SLIP frames and its EEPROM answers,
// fed raw bytes (no host code involved).

#include <gtest/gtest.h>

#include "sim/tg/simulated_tg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits the stream inside a frame, so decoding state must outlive one Receive call. 0xDB 0xDC
// stands for 0xC0 and 0xDB 0xDD for 0xDB, which makes the first frame 'F', 0xC0, 0x01, 0xDB.
TEST(SimulatedTg, DecodesFramesAcrossWritesAndFlagsBadEscapes) {
  sim::tg::CalImage image{};
  sim::tg::SimulatedTg accessory(image);
  std::vector<std::uint8_t> toHost;
  const Bytes first = {'F', 0xDB, 0xDC, 0x01};
  // Three end bytes close three frames: the rest of the 'F' frame, an empty one from the doubled
  // 0xC0, and an 'A' frame whose 0xDB 0x11 is no valid escape.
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
  // Each byte holds the low 8 bits of its own address, so an answer shows where it was read from:
  // 0x104 gives 0x04.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  sim::tg::SimulatedTg accessory(image);
  accessory.AnswerEepromReads(1);
  std::vector<std::uint8_t> toHost;
  const Bytes read = {'E', 0xFF, 0x01, 0x04, 0x01, 0xC0};  // address 0x104
  accessory.Receive(read.data(), read.size(), toHost);
  EXPECT_EQ(toHost, (Bytes{0x04, 0x05, 0x06, 0x07}));
  accessory.Receive(read.data(), read.size(), toHost);
  // Receive appends to toHost, so the size stays at the first answer's 4 bytes if the second read
  // adds nothing.
  EXPECT_EQ(toHost.size(), 4u) << "silent after the answered reads";
  // The unanswered read still counts, and Frames(true) still lists it.
  EXPECT_EQ(accessory.EepromReads(), 2);
  EXPECT_TRUE(accessory.Frames().empty());
  EXPECT_EQ(accessory.Frames(true).size(), 2u);
}

TEST(SimulatedTg, PutsOutTheArmedSweepLevelledByItsRuns) {
  struct Case {
    const char* name;
    bool wide;
    double dbPerCode;
  };
  for (const Case c : {Case{"narrow", false, 1.0}, Case{"wide", true, 0.5}}) {
    SCOPED_TRACE(c.name);
    sim::tg::CalImage image{};
    // Calibration byte 0 selects the model: 2 makes it wide, at 0.5 dB per code.
    image[0] = c.wide ? 2 : 0;
    sim::tg::SimulatedTg accessory(image, 5.0);
    std::vector<std::uint8_t> toHost;
    // CW 100 MHz at code 4; then a sweep from 10 MHz in 1 MHz steps over 5
    // points, run 0 code 3 for 2 points, run 1 code 6 for the rest.
    const Bytes cw = {'F', 0x80, 0x96, 0x98, 0x00, 0xC0, 'A', 4, 0xC0};
    // Words travel low byte first: 0x00989680 is 10,000,000 units of 10 Hz, or 100 MHz.
    accessory.Receive(cw.data(), cw.size(), toHost);
    EXPECT_DOUBLE_EQ(accessory.OutputAt(3).frequency, 1e8);
    EXPECT_DOUBLE_EQ(accessory.OutputAt(3).levelDbm, 5.0 - 4 * c.dbPerCode);

    // A run's length, unlike the words, has its high byte first: 0, 2 means 2 points.
    const Bytes sweep = {'S', 0x40, 0x42, 0x0F, 0x00, 0xC0, 'T', 0xA0, 0x86, 0x01, 0x00, 0xC0, 'G', 5, 0, 0xC0,
                         'L', 0, 3, 0, 2, 0xC0, 'L', 1, 6, 0, 4, 0xC0};
    accessory.Receive(sweep.data(), sweep.size(), toHost);
    const struct {
      std::uint64_t point;
      double frequency;
      int code;
    } points[] = {{0, 10e6, 3}, {1, 11e6, 3}, {2, 12e6, 6}, {4, 14e6, 6}, {9, 14e6, 6}};
    // Point 2 is the first of run 1, and point 9 lies beyond the end, so it repeats point 4: 10
    // MHz + 4 x 1 MHz, code 6.
    for (const auto& p : points) {
      EXPECT_DOUBLE_EQ(accessory.OutputAt(p.point).frequency, p.frequency) << p.point;
      EXPECT_DOUBLE_EQ(accessory.OutputAt(p.point).levelDbm, 5.0 - p.code * c.dbPerCode) << p.point;
    }
  }
}

}  // namespace
