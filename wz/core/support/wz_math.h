#pragma once

// Integer power-of-two helpers of the wz library (decimations, block counts).

#include <cstdint>

namespace wz {

// A positive number with a single bit set.
constexpr bool IsPow2(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The index of the highest set bit of a positive n; -1 for 0 (and for
// negative n, which no caller passes).
constexpr int32_t Log2(int32_t n) {
  int32_t index = -1;
  for (uint32_t bits = n < 0 ? 0 : static_cast<uint32_t>(n); bits != 0; bits >>= 1) ++index;
  return index;
}

}  // namespace wz
