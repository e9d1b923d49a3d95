#include "sim/zr/custom_module.h"

#include "sim/zr/command_words.h"

namespace sim::zr {

void CustomModule::RenderBlock(std::span<std::uint8_t, kBlockBytes> block) {
  const std::uint32_t first = blocksSent_ * kWordsPerBlock;
  for (std::uint32_t j = 0; j < kWordsPerBlock; ++j) StoreWord(&block[4 * j], first + j);
  ++blocksSent_;
}

}  // namespace sim::zr
