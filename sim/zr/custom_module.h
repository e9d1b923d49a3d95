#pragma once

// The custom processing module of a simulated zr unit's FPGA: what the 0x28
// fetch word sends. The module's output is a running count of 32-bit words:
// word j of the n-th block it sends since the run program started holds
// n x 2048 + j, so a test can tell every block, its order and its bytes.
//
// Thread-safety: none; the instrument calls it under its own mutex.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim::zr {

class CustomModule {
 public:
  static constexpr std::size_t kBlockBytes = 8192;
  static constexpr std::uint32_t kWordsPerBlock = kBlockBytes / 4;

  void RenderBlock(std::span<std::uint8_t, kBlockBytes> block);
  // The run program restarted: the count starts over.
  void Restart() { blocksSent_ = 0; }

 private:
  std::uint32_t blocksSent_ = 0;
};

}  // namespace sim::zr
