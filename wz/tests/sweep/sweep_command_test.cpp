// The sweep command each model sends for a few settings, word for word as
// the unit reads it: the entries (front-end bytes, LO, IF and step words,
// blocks per step, steps), the WZ50D's temperature tuning word, the
// rough-gain runs and the UART words. The tone tests find a wrong LO word by
// where the tone lands; these pin the words the unit does not show in its
// samples, the front-end bytes above all.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/wz/command_packet.h"
#include "wz/tests/sweep/tone_sweep_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

// Each test hands Check a table of settings for one model. Check opens a simulated unit, applies a
// row, starts the sweep and fetches a trace; WordsOf then reduces the last configure command the
// unit recorded to a Words value, which must equal the row's. On a mismatch Describe prints what
// was sent in the table's own syntax. The rows of one call share the open unit and its UART switch
// points, while center, span, coupling, gain and attenuation are set anew for each row.
constexpr size_t kTemperatureWordOffset = 12;
constexpr size_t kRoughGainOffset = 528;
constexpr size_t kRoughGainBytes = 256;
// The gain bytes end where these words begin: 528 + 256 = 784.
constexpr size_t kUARTWordsOffset = 784;
constexpr size_t kUARTWords = 8;
// The band-zero-only calibration sweep of the WZ50C/50D.
constexpr uint32_t kBandZeroOnlyFlag = 1u << 31;

// Filled by position in WordsOf, in the tables and in Describe's output, so the member order must
// stay the same in all of them; two swapped 16-bit members would still compile.
struct Entry {
  std::array<uint8_t, 4> frontEnd;
  uint16_t loWord;
  uint16_t ifWord;
  uint16_t stepWord;
  uint16_t blocksPerStep;
  uint16_t steps;
  bool operator==(const Entry&) const = default;
};

// Equality also compares vector lengths, so a table row must leave out trailing zeros just as
// WordsOf does. A zero before the last nonzero value still counts.
struct Words {
  std::vector<Entry> entries;
  uint32_t temperatureWord = 0;
  std::vector<uint8_t> roughGains;  // up to the last nonzero byte
  std::vector<uint32_t> uartWords;  // up to the last nonzero word
  bool operator==(const Words&) const = default;
};

struct Case {
  const char* what;
  double center;
  double span;
  double rbw;
  int32_t gain;
  int32_t atten;
  bool rejection;
  uint32_t flag;
  Words words;
};

// Reads a little-endian word byte by byte, so neither alignment nor host byte order matters: 40 9C
// 00 00 (hex) gives 40000. The casts come before the shifts to keep a high top byte out of a
// signed int's sign bit. The caller keeps at + 3 inside the packet.
uint32_t U32(const sim::wz::CommandPacket& c, size_t at) {
  return static_cast<uint32_t>(c.bytes[at]) | static_cast<uint32_t>(c.bytes[at + 1]) << 8 |
         static_cast<uint32_t>(c.bytes[at + 2]) << 16 | static_cast<uint32_t>(c.bytes[at + 3]) << 24;
}

Words WordsOf(const sim::wz::CommandPacket& c) {
  Words w;
  for (const sim::wz::SweepGroup& g : c.groups) {
    w.entries.push_back({g.frontEnd, g.loWord, g.ifWord, g.stepWord, g.blocksPerStep, g.steps});
  }
  w.temperatureWord = U32(c, kTemperatureWordOffset);
  // Each nonzero byte stretches the vector to its own index, so the final length is the last
  // nonzero index plus one, and an all-zero area leaves it empty.
  for (size_t i = 0; i < kRoughGainBytes; ++i) {
    if (c.bytes[kRoughGainOffset + i] != 0) w.roughGains.resize(i + 1);
  }
  // The values need a second pass because resize only appended zeros.
  for (size_t i = 0; i < w.roughGains.size(); ++i) w.roughGains[i] = c.bytes[kRoughGainOffset + i];
  for (size_t i = 0; i < kUARTWords; ++i) {
    if (U32(c, kUARTWordsOffset + 4 * i) != 0) w.uartWords.resize(i + 1);
  }
  for (size_t i = 0; i < w.uartWords.size(); ++i) w.uartWords[i] = U32(c, kUARTWordsOffset + 4 * i);
  return w;
}

// The words as a table row, so that a changed command shows what it became.
std::string Describe(const Words& w) {
  std::string out = "{{";
  char text[160];
  for (const Entry& e : w.entries) {
    // The longest entry takes about 65 characters, well inside the buffer. The comma left after
    // the last entry is legal in a braced initializer.
    std::snprintf(text, sizeof text, "{{0x%02X, 0x%02X, 0x%02X, 0x%02X}, %u, %u, %u, %u, %u}, ", e.frontEnd[0],
                  e.frontEnd[1], e.frontEnd[2], e.frontEnd[3], e.loWord, e.ifWord, e.stepWord, e.blocksPerStep,
                  e.steps);
    out += text;
  }
  std::snprintf(text, sizeof text, "}, %u, {", w.temperatureWord);
  out += text;
  for (uint8_t b : w.roughGains) out += std::to_string(b) + ", ";
  out += "}, {";
  for (uint32_t u : w.uartWords) {
    std::snprintf(text, sizeof text, "0x%08X, ", u);
    out += text;
  }
  return out + "}}";
}

class WzSweepCommand : public ToneSweepTest {
 protected:
  struct UARTPoint {
    double frequency;
    uint8_t data;
  };

  // Opens one unit of `model` (with the WZ50D's UART switch `points`) and
  // checks each case's sweep command.
  static void Check(Model model, const std::vector<Case>& cases, const std::vector<UARTPoint>& points = {}) {
    // A test may call Check twice, as the WZ50C one does for its two revisions; the calls below
    // address device 0, so the earlier unit has to go first.
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTones(model, {});
    if (!points.empty()) {
      std::vector<double> frequencies;
      std::vector<uint8_t> data;
      for (const UARTPoint& p : points) {
        frequencies.push_back(p.frequency);
        data.push_back(p.data);
      }
      // The points go down in the order given, without sorting.
      ASSERT_EQ(wzEnableUARTSweeping(0, frequencies.data(), data.data(), static_cast<int32_t>(points.size())),
                wzNoError);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Statuses above wzNoError pass here and in the other GE checks; wzInitiate must return
      // exactly wzNoError.
      ASSERT_GE(wzConfigureCenterSpan(0, c.center, c.span), wzNoError);
      ASSERT_GE(wzConfigureSweepCoupling(0, c.rbw, c.rbw, 0.001, 1, c.rejection ? 1 : 0), wzNoError);
      ASSERT_GE(wzConfigureGainAtten(0, c.gain, c.atten), wzNoError);
      ASSERT_EQ(wzInitiate(0, wzModeSweeping, c.flag), wzNoError);
      uint32_t length = 0;
      double binSize = 0.0;
      double start = 0.0;
      ASSERT_EQ(wzQueryTraceInfo(0, &length, &binSize, &start), wzNoError);
      std::vector<float> min(length);
      std::vector<float> max(length);
      // Counted just before the fetch, so that the check after it proves the fetch sent a command
      // of its own and back() is not one left from an earlier step or row.
      const size_t before = Commands(*unit, sim::wz::kConfigure).size();
      ASSERT_GE(wzFetchTrace_32f(0, length, min.data(), max.data()), wzNoError);
      const auto sweeps = Commands(*unit, sim::wz::kConfigure);
      ASSERT_GT(sweeps.size(), before);
      const Words sent = WordsOf(sweeps.back());
      // EXPECT rather than ASSERT, so a wrong row does not hide the rows after it.
      EXPECT_EQ(sent, c.words) << Describe(sent);
    }
    wzCloseDevice(0);
  }
};

// In the first row the two one-step entries precede the regular ones, which continue each other:
// 24800 + 59 * 200 = 36600, the next LO word.
TEST_F(WzSweepCommand, WZ50AWordsOverItsBandsAndResidualSteps) {
  Check(Model::kWZ50A,
        {
            {"30 MHz .. 2.5 GHz, two residual steps", 1265e6, 2470e6, 300e3, 1, 1, false, 0,
             {{{{0x01, 0x00, 0x89, 0x54}, 24950, 23100, 1, 1, 1},
               {{0x01, 0x00, 0x48, 0x54}, 35100, 11300, 1, 1, 1},
               {{0x01, 0x00, 0x89, 0x54}, 24800, 23000, 200, 1, 59},
               {{0x01, 0x00, 0x89, 0x54}, 36600, 23000, 200, 1, 39},
               {{0x01, 0x00, 0x48, 0x54}, 32600, 11200, 200, 1, 28}},
              0, {}, {}}},
            {"hardware band 2, halved words, gain 3", 3500e6, 100e6, 300e3, 3, 0, false, 0,
             {{{{0x01, 0x10, 0x9E, 0xC0}, 29500, 23000, 100, 2, 8}}, 0, {}, {}}},
            {"band 0, gain 0, noise reject", 1000e6, 40e6, 100e3, 0, 2, true, 0,
             {{{{0x01, 0x10, 0xA9, 0x68}, 34200, 23000, 100, 2, 8}}, 0, {}, {}}},
            {"narrow RBW, one LO position", 1000e6, 200e3, 1e3, 2, 3, false, 0,
             {{{{0x01, 0x50, 0x81, 0x7C}, 34400, 23000, 4, 32, 1}}, 0, {}, {}}},
        });
}

// Rough gains come in pairs, one per entry, led by that entry's step count: 1 and 15 steps give
// {1, 2, 15, 2}. Noise reject halves the step word from 50 to 25.
TEST_F(WzSweepCommand, WZ50CWordsOverItsBandsWithBand8Retuned) {
  Check(Model::kWZ50C2,
        {
            {"band 0 .. band 2", 150e6, 290e6, 300e3, 1, 1, false, 0,
             {{{{0x01, 0x00, 0x00, 0x0A}, 400, 32, 50, 1, 1},
               {{0x01, 0x00, 0x00, 0x4A}, 6100, 512, 50, 1, 15}},
              0, {1, 2, 15, 2}, {}}},
            {"band 8, retuned", 5710e6, 100e6, 300e3, 2, 3, false, 0,
             {{{{0x01, 0x13, 0x00, 0xFE}, 17204, 216, 50, 2, 8}}, 0, {8, 8}, {}}},
            {"band 8 with noise reject: not retuned", 5710e6, 40e6, 300e3, 0, 0, true, 0,
             {{{{0x01, 0x13, 0x00, 0xE5}, 17275, 216, 25, 2, 8}}, 0, {8, 2}, {}}},
            {"band-zero-only calibration sweep", 100e6, 20e6, 300e3, 1, 1, false, kBandZeroOnlyFlag,
             {{{{0x01, 0x50, 0x00, 0x0A}, 413, 32, 50, 32, 1}}, 0, {1, 2}, {}}},
        });
  Check(Model::kWZ50C1,
        {
            {"revision 1 table", 2200e6, 400e6, 300e3, 0, 0, false, 0,
             {{{{0x01, 0x00, 0x00, 0x65}, 8150, 280, 50, 1, 26},
               {{0x01, 0x00, 0x00, 0x65}, 9450, 224, 50, 1, 6}},
              0, {26, 2, 6, 2}, {}}},
        });
}

// The switch points are passed out of order, yet their words come out by rising frequency, each
// with its data byte on top: 0x11 for 100 MHz, 0x22 for 300 MHz, 0x33 for 700 MHz.
TEST_F(WzSweepCommand, WZ50DWordsWithTemperatureWordAndUARTSwitchPoints) {
  Check(Model::kWZ50D,
        {
            {"5 MHz .. 1.2 GHz", 600e6, 1190e6, 300e3, 1, 1, false, 0,
             {{{{0x41, 0x02, 0x55, 0x80}, 400, 32, 50, 1, 2},
               {{0x41, 0x0A, 0x50, 0x00}, 6050, 448, 50, 1, 5},
               {{0x41, 0x0A, 0x51, 0x81}, 6300, 448, 50, 1, 4},
               {{0x41, 0x0A, 0x51, 0x01}, 6500, 448, 50, 1, 5},
               {{0x41, 0x0A, 0x52, 0x01}, 6750, 448, 50, 1, 7},
               {{0x41, 0x0A, 0x50, 0x81}, 7100, 448, 50, 1, 10},
               {{0x41, 0x0A, 0x55, 0x01}, 7600, 448, 50, 1, 15},
               {{0x41, 0x0A, 0x54, 0x81}, 8350, 448, 50, 1, 16}},
              40000,
              {2, 2, 5, 2, 4, 2, 5, 2, 7, 2, 10, 2, 15, 2, 16, 2},
              {0x1100000F, 0x22000014, 0x3300001D}}},
        },
        {{700e6, 0x33}, {100e6, 0x11}, {300e6, 0x22}});
}

}  // namespace
}  // namespace wz_test
