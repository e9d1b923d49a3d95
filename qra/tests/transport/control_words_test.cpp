// Control words of both models, written out bit by bit from their layouts.

#include "qra/core/transport/control_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace qra_test {
namespace {

TEST(ControlWordsTest, FilterCodesAtTheirEdges) {
  const struct {
    double mhz;
    int qra50, qra80;
  } cases[] = {{10, 13, 0},   {17.5, 13, 0},  {17.6, 13, 1},    {80, 13, 1},      {80.1, 5, 2},
               {110, 5, 2},   {110.1, 1, 3},  {340, 9, 4},      {340.1, 4, 5},    {700, 4, 5},
               {700.1, 12, 11}, {940, 12, 11}, {940.1, 2, 10},  {1700.1, 14, 9},  {2600.1, 14, 8},
               {2900.1, 10, 8}, {3500, 10, 7}, {3500.1, 6, 7},  {4200.1, 6, 6},   {5000.1, 8, 6},
               {6000.1, 8, 14}, {8000.1, 8, 13}, {14000, 8, 13}, {14000.1, 8, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(qra::GetLPFFromFreq(c.mhz), c.qra50) << c.mhz;
    EXPECT_EQ(qra::GetLPFFromFreq80(c.mhz), c.qra80) << c.mhz;
  }
}

TEST(ControlWordsTest, Qra50Words) {
  const struct {
    const char* name;
    bool dacX3;
    int atten;
    bool timebaseZero;
    double hz;
    int gain;
    bool muted;
    uint32_t word;
  } cases[] = {
      // Amplifier 11, filter 2, bits 16 and 17, path B (19, 20), attenuator 5.
      {"1 GHz, gain 2", false, 5, false, 1e9, 2, false, 0x05DB2B2F},
      // Muted: amplifier 12, only bit 16 and bit 20 of path B remain.
      {"1 GHz, muted", false, 5, false, 1e9, 2, true, 0x05D12C2F},
      // Path A, amplifier 4, filter 12, timebase 0, DAC ×3.
      {"800 MHz, gain 0", true, 0, true, 800e6, 0, false, 0x10E5C42F},
      {"30 MHz, gain 1", false, 15, false, 30e6, 1, false, 0x0FD8DE2F},
      {"6 GHz, gain 2", false, 3, false, 6e9, 2, false, 0x03C78B2F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qra::BuildControlValue50(c.dacX3, c.atten, c.timebaseZero, c.hz, c.gain, c.muted), c.word)
        << c.name;
  }
}

TEST(ControlWordsTest, Qra80Words) {
  const struct {
    const char* name;
    bool dacX3;
    int atten;
    bool timebaseZero;
    double hz;
    int gain;
    bool muted;
    bool lowFreqUpperBand;
    std::vector<uint32_t> words;
  } cases[] = {
      // Doubler band frame, level DAC 57672 − 4 × 4078, amplifier 7, filter
      // 15, band bits 16 and 17, amplifier path 18 and 19.
      {"15 GHz, gain 3", false, 4, false, 15e9, 3, false, false, {0x0602B65D, 0x19A1902D, 0x04CFF72F}},
      // The level DAC's floor.
      {"7 GHz, gain 0", false, 15, false, 7e9, 0, false, false, {0x0602AE5D, 0x1951EA2D, 0x0FC3EC2F}},
      // Low-band attenuator word first; no band bits; upper low-frequency band.
      {"10 MHz, gain 0", true, 7, false, 10e6, 0, false, true, {0x00000E4D, 0x0600005D, 0x77C0012F}},
      {"1 GHz, gain 2", false, 0, false, 1e9, 2, false, false, {0x0600005D, 0x00C9AB2F}},
      {"1 GHz, muted", false, 0, false, 1e9, 2, true, false, {0x0600005D, 0x00C1AC2F}},
      {"500 MHz, gain 2", false, 0, false, 500e6, 2, false, false, {0x0600005D, 0x00C5512F}},
      {"2.4 GHz, gain 1", false, 15, true, 2.4e9, 1, false, false, {0x0600005D, 0x0FE29E2F}},
  };
  for (const auto& c : cases) {
    qra::CommandWords words;
    qra::AddControlValues80(words, c.dacX3, c.atten, c.timebaseZero, c.hz, c.gain, c.muted, c.lowFreqUpperBand);
    EXPECT_EQ(std::vector<uint32_t>(words.Data(), words.Data() + words.Size()), c.words) << c.name;
  }
}

}  // namespace
}  // namespace qra_test
