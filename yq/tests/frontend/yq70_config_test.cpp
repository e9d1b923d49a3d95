/*
 * Compares the command words that the front-end configuration writes with words written out by
 * hand, for power-up, standby, wake and tuning. Each test hands a buffer to the generator, cuts it
 * to the count returned and checks either the whole sequence or the words that one choice decides.
 * A tuning call also leaves its output divider and VCO frequency in the object, which the tests
 * read back after the words. The tuning tables put their cases on and next to the limits between
 * bands, dividers and VCO cores, where a wrong comparison would show.
 */
#include "yq/core/frontend/yq70_config.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace yq_test {

namespace {

using Words = std::vector<uint32_t>;

// The synthesizer's power-up register list and the five words each entry
// takes in a sequence.
constexpr uint32_t kLMXTable[23] = {0x002496, 0x002494, 0x4E016F, 0x4B08C0, 0x3C0000, 0x2E07FC,
                                    0x2DC0F2, 0x2C32A3, 0x2B0000, 0x2A0000, 0x270080, 0x260000,
                                    0x250404, 0x24004B, 0x1F43EC, 0x11012C, 0x0E1E70, 0x090604,
                                    0x0740B2, 0x040D43, 0x010808, 0x002494, 0x00249C};

// Each table entry becomes five words: the entry itself under 0x20000000, a wait and three zeros,
// so the block is 23 x 5 = 115 words long. Entry 21 gets a longer wait than the others.
Words SynthesizerBlock() {
  Words words;
  for (int i = 0; i < 23; ++i) {
    words.insert(words.end(), {0x20000000 | kLMXTable[i], i == 21 ? 0x100C8000u : 0x10000050u, 0, 0, 0});
  }
  return words;
}

template <typename Generate>
Words Generated(int capacity, Generate generate) {
  // The filler makes a word that was counted but never written stand out as a mismatch, where a
  // zero could pass for one of the many real zeros.
  Words words(static_cast<size_t>(capacity), 0xDEADBEEF);
  const int n = generate(std::span<uint32_t>(words));
  words.resize(static_cast<size_t>(n));
  return words;
}

TEST(YQ70ConfigSequences, PowerUpWordForWord) {
  Words expected = {0x2C683C8A, 0x2E00A000, 0x1000A000, 0,          0,          0,          0x2E00A000,
                    0x1000A000, 0,          0,          0,          0x230D80A3, 0x230D80A2, 0x10000A00,
                    0,          0,          0,          0x230001F4, 0x23060001, 0x1000A000, 0,
                    0};
  for (uint32_t opcode = 0x40; opcode <= 0x7F; ++opcode) expected.push_back(opcode << 24);
  // The loop above put opcode 0x40 at index 22, after the 22 words of the opening list. Opcode
  // 0x50 is therefore at 22 + 16 = 38 and 0x70 at 22 + 48 = 70; these two carry a value.
  expected[38] = 0x500041F4;
  expected[70] = 0x70004000;
  expected.insert(expected.end(), {0x2A000018, 0x107F0000, 0, 0, 0, 0x22000000, 0x103F0000, 0, 0, 0, 0x22000001,
                                   0x230D80A3, 0x230D80A2, 0x10000A00, 0, 0, 0, 0x230001F4, 0x23060001, 0});
  // Checks the list made by hand before the synthesizer block is added: 22 + 64 + 20 words.
  ASSERT_EQ(expected.size(), 106u);
  const Words synth = SynthesizerBlock();
  expected.insert(expected.end(), synth.begin(), synth.end());
  expected.insert(expected.end(), {0x26000000, 0x10000A00, 0, 0, 0, 0x3F000240});

  const yq::YQ70Config config;
  const Words words = Generated(300, [&](std::span<uint32_t> w) { return config.Initialize(w); });
  // 106 words, the synthesizer block of 115 and 6 closing words.
  ASSERT_EQ(words.size(), 227u);
  EXPECT_EQ(words, expected);
  EXPECT_EQ(words[106 + 5 * 21 + 1], 0x100C8000u);  // the wait after entry 21
}

TEST(YQ70ConfigSequences, StandbyAndWake) {
  const yq::YQ70Config config;
  EXPECT_EQ(Generated(4, [&](std::span<uint32_t> w) { return config.PowerDown(w); }), Words{0x2C00035F});

  // Waking is one word, a zero and the synthesizer block. InitializeVCO gives the same sequence
  // without the first word, hence the comparison from the second on.
  Words wake = {0x2CA803CA, 0};
  const Words synth = SynthesizerBlock();
  wake.insert(wake.end(), synth.begin(), synth.end());
  EXPECT_EQ(Generated(200, [&](std::span<uint32_t> w) { return config.ReInitialize(w); }), wake);
  EXPECT_EQ(Generated(200, [&](std::span<uint32_t> w) { return config.InitializeVCO(w); }),
            Words(wake.begin() + 1, wake.end()));
}

// A buffer that is too short ends the process instead of being partly filled. EXPECT_DEATH runs
// the call in a child process, so the test itself goes on.
TEST(YQ70ConfigSequences, ShortBufferStopsTheProgram) {
  const yq::YQ70Config config;
  // One word less than the 227 the power-up takes.
  std::array<uint32_t, 226> words{};
  EXPECT_DEATH(config.Initialize(words), "yq70_config");
  yq::YQ70Config tuning;
  // Also one word short. The room asked for is 25 even at a centre of 1 GHz, far below the bands
  // that fill all 25.
  std::array<uint32_t, 24> block{};
  EXPECT_DEATH(tuning.Configure(block, 1e9, 1e9, 0, 0, 24), "yq70_config");
}

TEST(YQ70ConfigTuning, OneSweepStepWordForWord) {
  // Step 100: LO 3072 MHz, centre 3048.96 MHz (band 10), attenuator index 2,
  // rough gain 20. Divider 4 puts the VCO at 12.288 GHz (core 5): capacitor
  // code floor(183.5 - 0.32 x 147) = 136, DAC code floor(205.5 - 0.32 x 59) =
  // 186, N = 100 exactly.
  yq::YQ70Config config;
  // The arguments can be found again in the words: gain 20 as 0x14 in the first, attenuation 10 as
  // the final A of the second, 24 as 0x18 in 0x2A000018. The capacitor code is stored doubled plus
  // one, 2 x 136 + 1 = 0x111; DAC code 186 is 0xBA and N = 100 is 0x64.
  const Words words =
      Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, 3072e6, 3048.96e6, 20, 10, 24); });
  const Words expected = {0x24000014, 0x2C68648A, 0x204E0111, 0x2014E848, 0x201100BA, 0x202C32A3,
                          0x202B0000, 0x20240064, 0x10000100, 0,          0,          0,
                          0x201F43EC, 0x204B0840, 0x2000251C, 0x2A000018, 0x10000800, 0,
                          0,          0,          0x11008000, 0,          0,          0};
  EXPECT_EQ(words, expected);
  EXPECT_EQ(config.OutputDivider(), 4);
  EXPECT_DOUBLE_EQ(config.VCOFrequency(), 12.288e9);
}

TEST(YQ70ConfigTuning, BandEdgesAreExclusiveUpperBounds) {
  struct Case {
    double rf;
    uint32_t frontEnd;  // attenuation code 0
    // Whether the synthesizer runs at half the LO's multiple, that is at twice the lo passed in.
    bool doubled;
  };
  // A frequency right on an edge belongs to the band above it, and 1 Hz less to the band below, as
  // the pairs around 38.4 MHz, 944.64 MHz and 11.6352 GHz show.
  const Case cases[] = {
      {38.4e6 - 1, 0x2CA803C0, false},   {38.4e6, 0x2CA8E2A0, true},        {61.44e6, 0x2CA8D2A0, true},
      {122.88e6, 0x2CA8BAA0, true},      {276.48e6, 0x2CA88AA0, true},      {576e6, 0x2CA808A0, true},
      {698.88e6, 0x2C680C80, false},     {944.64e6 - 1, 0x2C680C80, false}, {944.64e6, 0x2C683C80, false},
      {975.36e6, 0x2CA838A0, true},      {1405.44e6, 0x2CA850A0, true},     {1958.4e6, 0x2C685480, false},
      {2.88e9, 0x2C686480, false},       {5.42976e9, 0x2C3C09E0, false},    {8.4096e9, 0x2C3C11E0, false},
      {11.6352e9 - 1, 0x2C3C11E0, false}, {11.6352e9, 0x2CBE10E0, false},
  };
  for (const Case& c : cases) {
    yq::YQ70Config config;
    const double lo = 1e9;
    const Words words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, lo, c.rf, 0, 0, 24); });
    EXPECT_EQ(words[1], c.frontEnd) << c.rf;
    // The VCO is at 8 GHz in both cases, 2 GHz x 4 or 1 GHz x 8, so the divider is what tells
    // whether the LO was doubled.
    EXPECT_DOUBLE_EQ(config.VCOFrequency(), lo * (c.doubled ? 2 : 1) * config.OutputDivider()) << c.rf;
  }
  // The attenuation code sits in the low bits.
  yq::YQ70Config config;
  const Words words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, 1e9, 3e9, 0, 30, 24); });
  EXPECT_EQ(words[1], 0x2C68649Eu);
}

TEST(YQ70ConfigTuning, DividerEdgesMustBeExceeded) {
  struct Case {
    double synthOut;
    int divider;
    uint32_t dividerWord;
    // Dividers 1 and 2 share the divider word 0x204B0800, and this word alone tells them apart.
    uint32_t pathWord;
  };
  // Exactly 7.5 GHz already takes divider 2, and 1 Hz more takes divider 1. The same holds at 40
  // MHz between 256 and 192.
  const Case cases[] = {
      {7.5e9 + 1, 1, 0x204B0800, 0x201F43EC}, {7.5e9, 2, 0x204B0800, 0x201F03EC},
      {3.75e9, 4, 0x204B0840, 0x201F43EC},    {1.875e9, 6, 0x204B0880, 0x201F43EC},
      {1.4375e9, 8, 0x204B08C0, 0x201F43EC},  {942.5e6, 12, 0x204B0900, 0x201F43EC},
      {640e6, 16, 0x204B0940, 0x201F43EC},    {474e6, 24, 0x204B0980, 0x201F43EC},
      {320e6, 32, 0x204B09C0, 0x201F43EC},    {237e6, 48, 0x204B0A00, 0x201F43EC},
      {160e6, 64, 0x204B0A40, 0x201F43EC},    {118.5e6, 96, 0x204B0AC0, 0x201F43EC},
      {80e6, 128, 0x204B0B00, 0x201F43EC},    {59.25e6, 192, 0x204B0B40, 0x201F43EC},
      {40e6 + 1, 192, 0x204B0B40, 0x201F43EC}, {40e6, 256, 0x204B0B80, 0x201F43EC},
  };
  for (const Case& c : cases) {
    yq::YQ70Config config;
    // Band 10 neither doubles the LO nor uses the second output: words 13 and
    // 14 are the divider-path and divider registers.
    const Words words =
        Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, c.synthOut, 3e9, 0, 0, 24); });
    EXPECT_EQ(config.OutputDivider(), c.divider) << c.synthOut;
    // The indices count from zero, so the 13th word is words[12].
    EXPECT_EQ(words[12], c.pathWord) << c.synthOut;
    EXPECT_EQ(words[13], c.dividerWord) << c.synthOut;
  }
}

TEST(YQ70ConfigTuning, VCOCoreAndCalibrationStartValues) {
  struct Case {
    double lo;  // band 10, so the synthesizer output is the LO
    // The core number sits from bit 11 up in the select word: 0xC848 is core 1, 0xD048 core 2. The
    // fraction counts steps of 122.88 MHz / 128 = 0.96 MHz, rounded down. At 15 GHz, N is 122 and
    // 8.64 MHz are left, which makes 9 steps.
    uint32_t capWord, selectWord, dacWord, fractionWord, nWord;
  };
  const Case cases[] = {
      // 7.5 GHz exactly takes divider 2: VCO 15 GHz, the last core's top.
      {7.5e9, 0x204E0001 + 2 * 19, 0x2014F848, 0x20110000 + 244, 0x202B0009, 0x2024007A},
      // 4.3 GHz: VCO 8.6 GHz, the bottom of core 2 (a core's upper bound is
      // exclusive); N = 69 and 121.28 MHz left, 126.3 fraction steps.
      {4.3e9, 0x204E0001 + 2 * 165, 0x2014D048, 0x20110000 + 356, 0x202B007E, 0x20240045},
      // 3.93216 GHz: VCO 7.86432 GHz = 64 x 122.88 MHz in core 1:
      // capacitor floor(164.5 - 152 x 0.3312) = 114, DAC floor(299.5 - 59 x 0.3312) = 279.
      {3.93216e9, 0x204E0001 + 2 * 114, 0x2014C848, 0x20110000 + 279, 0x202B0000, 0x20240040},
  };
  for (const Case& c : cases) {
    yq::YQ70Config config;
    const Words words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, c.lo, 3e9, 0, 0, 24); });
    EXPECT_EQ(words[2], c.capWord) << c.lo;
    EXPECT_EQ(words[3], c.selectWord) << c.lo;
    EXPECT_EQ(words[4], c.dacWord) << c.lo;
    EXPECT_EQ(words[6], c.fractionWord) << c.lo;
    EXPECT_EQ(words[7], c.nWord) << c.lo;
  }
}

// The second output needs one more register word at index 5, which moves the words after it up by
// one: the 0x2A word is at 16 here and at 15 in band 10.
TEST(YQ70ConfigTuning, MicrowaveBandsUseTheSecondOutput) {
  yq::YQ70Config config;
  // Band 12 at divider 1: the second output takes the VCO itself.
  Words words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, 10.02304e9, 10e9, 7, 0, 25); });
  ASSERT_EQ(words.size(), 25u);
  EXPECT_EQ(words[5], 0x202E07FDu);
  EXPECT_EQ(words[6], 0x202C3263u);
  EXPECT_EQ(words[16], 0x2A000019u);
  EXPECT_EQ(words[24], 0u);
  // Band 11 at divider 2: the second output takes the channel divider.
  words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, 6e9, 6e9, 0, 0, 24); });
  ASSERT_EQ(words.size(), 25u);
  EXPECT_EQ(words[5], 0x202E07FCu);
  EXPECT_EQ(words[13], 0x201F03ECu);
  // Band 10 keeps the first output and 24 words.
  words = Generated(25, [&](std::span<uint32_t> w) { return config.Configure(w, 3e9, 3e9, 0, 0, 24); });
  EXPECT_EQ(words.size(), 24u);
  // The extra word is gone and the register that followed it is back at index 5.
  EXPECT_EQ(words[5], 0x202C32A3u);
}

}  // namespace

}  // namespace yq_test
