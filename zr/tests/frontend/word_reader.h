#pragma once

// Reads register writes back out of a front-end word buffer (opcode 0x04:
// value count in bits 23-16, first register in bits 15-0).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zr_test {

using namespace zr;

// Values of every write whose first register is `reg`, in order.
inline std::vector<std::vector<uint32_t>> WritesTo(std::span<const uint32_t> words, uint32_t reg) {
  std::vector<std::vector<uint32_t>> writes;
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] >> 24) != 0x04) continue;
    const size_t count = (words[i] >> 16) & 0xFF;
    if ((words[i] & 0xFFFF) == reg) writes.emplace_back(words.begin() + i + 1, words.begin() + i + 1 + count);
    i += count;
  }
  return writes;
}

// The last value written to register `reg` (as part of any write).
inline std::optional<uint32_t> LastValue(std::span<const uint32_t> words, uint32_t reg) {
  std::optional<uint32_t> value;
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] >> 24) != 0x04) continue;
    const size_t count = (words[i] >> 16) & 0xFF;
    const uint32_t first = words[i] & 0xFFFF;
    if (reg >= first && reg < first + count) value = words[i + 1 + (reg - first)];
    i += count;
  }
  return value;
}

}  // namespace zr_test
