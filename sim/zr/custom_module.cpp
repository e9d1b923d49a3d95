/*
 * Fills successive blocks with one continuous count of 32-bit words.
 */
#include "sim/zr/custom_module.h"

#include <array>

#include "sim/common/command_words.h"

namespace sim::zr {

void CustomModule::RenderBlock(std::span<std::uint8_t, kBlockBytes> block) {
  // With two blocks already sent, the next starts at 4096.
  const std::uint32_t first = blocksSent_ * kWordsPerBlock;
  std::array<std::uint32_t, kWordsPerBlock> words;
  for (std::uint32_t j = 0; j < kWordsPerBlock; ++j) words[j] = first + j;
  StoreWords(block.data(), words);
  ++blocksSent_;
}

}  // namespace sim::zr
