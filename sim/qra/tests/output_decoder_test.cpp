// The decoder against frames written out by hand from the register layout.

#include "sim/qra/output_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t Frame(uint32_t reg, uint32_t value) { return (reg << 16 | value) << 8 | 0x0D; }

// VCO and divider frames for N, numerator, divider code; register 0 last.
std::vector<uint32_t> Synth(uint32_t n, uint32_t num, uint32_t code, bool qra80, bool direct = false) {
  std::vector<uint32_t> w = {Frame(0x4B, 0x0800 | code << 6), Frame(0x27, 0x3800), Frame(0x26, 0x1C9C)};
  if (qra80) w.push_back(Frame(0x2D, direct ? 0xC8F2 : 0xC0F2));
  for (const uint32_t f : {Frame(0x2B, num & 0xFFFF), Frame(0x2A, num >> 16), Frame(0x24, n), Frame(0x00, 0x271C)}) {
    w.push_back(f);
  }
  return w;
}

TEST(QraOutputDecoder, Qra50PathFromTheControlWord) {
  // 8000 MHz VCO divided by 4, on the lower path (bits 19 and 20): 1 GHz.
  std::vector<uint32_t> words = Synth(50, 0, 1, false);
  words.push_back(1u << 19 | 1u << 20 | 0x2F);
  sim::qra::DecodedOutput out = sim::qra::DecodeQra50Output(words);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.band, 1);
  EXPECT_EQ(out.divider, 4);
  EXPECT_DOUBLE_EQ(out.outputHz, 1e9);
  // Path A (bit 18), divider 12 (code 4), VCO 9600 MHz: 800 MHz.
  words = Synth(60, 0, 4, false);
  words.push_back(1u << 18 | 0x2F);
  out = sim::qra::DecodeQra50Output(words);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_DOUBLE_EQ(out.outputHz, 800e6);
  // Register 0 missing: nothing would lock.
  words.erase(words.begin() + 6);
  EXPECT_FALSE(sim::qra::DecodeQra50Output(words).ok);
}

TEST(QraOutputDecoder, Qra80BandsAndTheDoubler) {
  // VCO direct at 160 × (46 + 420e6 / 480e6) = 7500 MHz, doubled: 15 GHz.
  std::vector<uint32_t> words = Synth(46, 420000000, 1, true, true);
  words.push_back(0x0602B65D);
  words.push_back(3u << 16 | 0x2F);
  sim::qra::DecodedOutput out = sim::qra::DecodeQra80Output(words);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.band, 3);
  EXPECT_EQ(out.divider, 1);
  EXPECT_NEAR(out.outputHz, 15e9, 1e-3);
  // The digital band: no frames, bits 16 and 17 clear.
  out = sim::qra::DecodeQra80Output(std::vector<uint32_t>{0x0600005D, 0x2F});
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(out.digital);
  // Band 1 halves: 8000 MHz / 4 / 2.
  words = Synth(50, 0, 1, true);
  words.push_back(1u << 16 | 4u << 8 | 0x2F);
  out = sim::qra::DecodeQra80Output(words);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_DOUBLE_EQ(out.outputHz, 1e9);
}

}  // namespace
