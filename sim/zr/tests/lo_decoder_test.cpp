#include "sim/zr/lo_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// DDS words of a 1 GHz-clocked 48-bit DDS set to `mhz`, as three register
// values for 0x100..0x102.
std::vector<uint32_t> DDSWrite(double mhz) {
  const auto word = static_cast<uint64_t>(std::llround(mhz * 281474976710.656));
  const uint64_t upper = word >> 24, lower = word & 0xFFFFFF;
  return {0x04030100u, 0x61AB0000u | static_cast<uint32_t>(upper >> 8),
          0x61A90000u | static_cast<uint32_t>((upper & 0xFF) << 8) | static_cast<uint32_t>(lower >> 16),
          0x61A70000u | static_cast<uint32_t>(lower & 0xFFFF)};
}

void Append(std::vector<uint32_t>& to, const std::vector<uint32_t>& words) {
  to.insert(to.end(), words.begin(), words.end());
}

TEST(ZR80LODecoder, RecoversSynthesizerAndBandMultiplier) {
  // 3320.3125 MHz: VCO/3 lies 106.77 MHz above the reference; reference
  // divider 3 sets the DDS to 1.5 x that offset, polarity 0. Band 2 doubles it
  // (LO filter code 48 for LOs above 4.4 GHz, filters for below 10 and 7.8 GHz).
  std::vector<uint32_t> words = {0x04040150, 0x4200, 0x80000000u | (1u << 21) | (3u << 17), 0xF000, 0};
  Append(words, {0x04020130, 0x440, 0x1018 + 3});
  Append(words, {0x04020141, 0x1500E3F6, 0x1000});
  Append(words, {0x04020120, 0x100000 | (3 << 2), 0x101});
  Append(words, DDSWrite(1.5 * (3320.3125 / 3 - 1000.0)));
  Append(words, {0x04010120, 0x4022, 0x00000001});
  const sim::zr::DecodedLO lo = sim::zr::DecodeZR80LO(words);
  ASSERT_TRUE(lo.ok) << lo.error;
  EXPECT_EQ(lo.band, 2);
  EXPECT_NEAR(lo.synthMHz, 3320.3125, 1e-6);
  EXPECT_NEAR(lo.loHz, 6.640625e9, 1.0);
  EXPECT_EQ(lo.gridLoHz, 6.640625e9);
}

TEST(ZR80LODecoder, RefusesWordsWithoutLOPart) {
  const std::vector<uint32_t> rfOnly = {0x04040150, 0x4200, 0x80000000u | (1u << 21), 0x3000, 0};
  EXPECT_FALSE(sim::zr::DecodeZR80LO(rfOnly).ok);
  EXPECT_FALSE(sim::zr::DecodeZR80LO({}).ok);
}

TEST(ZR90LODecoder, RecoversTranslationLoop) {
  // VCO 8000 MHz: half of it is 4000, / loop divider 4 = 1000, / N 92 = 43.48;
  // the mixer takes the difference, 956.52 MHz, so the DDS offset is 43.48
  // below the reference. Band 2 takes VCO / 2 (divider code 1) as its LO.
  std::vector<uint32_t> words = {0x04070120, 0x70E3, 0x3813, 0x3705, 0x251E, 0x2480, 0x1E30, 0x1000 + 92,
                                 0x00000001, 0x00000001};
  Append(words, {0x04010140, 0x442});
  Append(words, {0x04020110, 0x440, 0x1000 + 4 + 24, 0x00000001});
  Append(words, DDSWrite(4000.0 / 92.0));
  Append(words, {0x04020170, 0x00800000, 0x0032C000, 0x00000001});
  const sim::zr::DecodedLO lo = sim::zr::DecodeZR90LO(words);
  ASSERT_TRUE(lo.ok) << lo.error;
  EXPECT_EQ(lo.band, 2);
  EXPECT_NEAR(lo.synthMHz, 8000.0, 1e-5);
  EXPECT_NEAR(lo.loHz, 4e9, 10.0);
}

}  // namespace
