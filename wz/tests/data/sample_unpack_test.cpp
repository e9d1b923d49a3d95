/*
 * Checks the unpacking of 14-bit samples stored eight to a group of seven 16-bit words: samples 1
 * to 7 fill the words' top 14 bits, and sample 0 is spread over their low bit pairs. A hand-built
 * group fixes the layout; the simulated unit's packing then serves as the inverse for a block and
 * a buffer pair.
 */
#include "wz/core/data/sample_unpack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/wz/data_pair.h"
#include "wz/core/data/data_block.h"

namespace wz_test {
using namespace wz;
namespace {

TEST(UnpackToShort, SpreadsSampleZeroOverTheLowBits) {
  std::vector<int16_t> words(kPackedWords, 0);
  // The low bit pairs 01 10 11 00 01 10 11 fill sample 0 from bit 15 down, and its bits 1 and 0
  // stay zero: 0x6C6C.
  const int16_t group[] = {0x0001, 0x0002, 0x0003, 0x0000, 0x0001, 0x0002, 0x0003};
  std::copy(std::begin(group), std::end(group), words.begin());
  words[7] = static_cast<int16_t>(0xABCD);  // the next group: its sample 1 keeps the top 14 bits
  std::vector<int16_t> samples(kSamplesPerBlock, 1);
  wz::UnpackToShort(words.data(), samples.data());
  EXPECT_EQ(static_cast<uint16_t>(samples[0]), 0x6C6C);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(samples[i], 0) << i;
  EXPECT_EQ(static_cast<uint16_t>(samples[9]), 0xABCC);
  EXPECT_EQ(static_cast<uint16_t>(samples[8]), 0x4000);
}

TEST(UnpackToShort, RoundTripsTheUnitsPacking) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::array<int16_t, kSamplesPerBlock> samples;
  for (auto& s : samples) s = static_cast<int16_t>(any(random));
  samples[0] = -32768;
  samples[1] = 32767;
  samples[8] = 32767;
  samples[kSamplesPerBlock - 1] = -1;

  std::array<uint16_t, kPackedWords> packed;
  sim::wz::PackBlockSamples(samples, packed);
  std::array<int16_t, kSamplesPerBlock> unpacked;
  wz::UnpackToShort(reinterpret_cast<const int16_t*>(packed.data()), unpacked.data());
  for (int i = 0; i < kSamplesPerBlock; ++i) {
    // Packing loses the low two bits, so 32767 returns as 32764 and -1 as -4.
    ASSERT_EQ(unpacked[i], static_cast<int16_t>(samples[i] & ~3)) << i;
  }
}

TEST(UnpackPair, BlocksAlternateBetweenTheBuffersInTimeOrder) {
  std::vector<int16_t> ramp(kSamplesPerPair);
  // Multiples of four have nothing in the two lost bits, so the ramp must come back exactly.
  for (int i = 0; i < kSamplesPerPair; ++i) ramp[i] = static_cast<int16_t>(i * 4);
  const sim::wz::DataPair pair =
      sim::wz::BuildPair({}, std::span<const int16_t, kSamplesPerPair>(ramp));
  std::vector<int16_t> samples(kSamplesPerPair);
  UnpackPair(reinterpret_cast<const int16_t*>(pair.buffer1.data()),
             reinterpret_cast<const int16_t*>(pair.buffer2.data()), samples.data());
  EXPECT_EQ(samples, ramp);
}

}  // namespace
}  // namespace wz_test
