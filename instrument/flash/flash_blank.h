#pragma once

// Erased flash reads 0xFF in every byte: a page or area whose bytes are all
// 0xFF holds nothing (an empty span counts as blank). Shared by the device
// libraries' maintenance functions and open sequences.

#include <algorithm>
#include <cstdint>
#include <span>

namespace instrument {

inline bool IsFlashBlank(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace instrument
