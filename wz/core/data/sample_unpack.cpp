/*
 * Each block goes through one pass over its packed words, rebuilding 8 samples from every 7 words.
 * UnpackPair skips each block's header and interleaves the two buffers, so the output runs in time
 * order.
 */
#include "wz/core/data/sample_unpack.h"

#include <bit>

#include "wz/core/data/data_block.h"

static_assert(std::endian::native == std::endian::little,
              "the unit's little-endian words are read in place");

namespace wz {
namespace {

constexpr int kWordsPerGroup = 7;
constexpr int kSamplesPerGroup = 8;
constexpr uint16_t kSampleBits = 0xFFFC;
constexpr uint16_t kCarriedBits = 0x0003;

}  // namespace

void UnpackToShort(const int16_t* src, int16_t* dst) {
  constexpr int kGroups = wz::kPackedWords / kWordsPerGroup;
  for (int g = 0; g < kGroups; ++g) {
    const int16_t* w = src + g * kWordsPerGroup;
    int16_t* s = dst + g * kSamplesPerGroup;
    uint16_t first = 0;
    for (int i = 0; i < kWordsPerGroup; ++i) {
      const auto word = static_cast<uint16_t>(w[i]);
      // Word i gives two bits of sample 0, shifted by 14 - 2i: w0 fills bits 15 and 14, w6 bits 3
      // and 2. Bits 1 and 0 stay 0, as in the other seven samples.
      first = static_cast<uint16_t>(first | (word & kCarriedBits) << (14 - 2 * i));
      s[i + 1] = static_cast<int16_t>(word & kSampleBits);
    }
    s[0] = static_cast<int16_t>(first);
  }
}

}  // namespace wz

namespace wz {

void UnpackPair(const int16_t* buffer1, const int16_t* buffer2, int16_t* samples) {
  for (int k = 0; k < kBlocksPerBuffer; ++k) {
    const int offset = k * kBlockWords + kHeaderWords;
    int16_t* first = samples + 2 * k * kSamplesPerBlock;
    UnpackToShort(buffer1 + offset, first);
    UnpackToShort(buffer2 + offset, first + kSamplesPerBlock);
  }
}

}  // namespace wz
