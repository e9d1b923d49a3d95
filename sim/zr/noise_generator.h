#pragma once
// The simulated zr units' noise: xorshift64*, fast and fixed-seeded, so that
// a unit's noise is the same on every run.

#include <cstdint>

namespace sim::zr {

// Advances `state` (never 0) and returns its next scrambled 64-bit value.
inline std::uint64_t NextXorShift64Star(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Dull;
}

// A uniform value in [0, 1) from the top 53 bits of the next value.
inline double NextUniform(std::uint64_t& state) {
  return static_cast<double>(NextXorShift64Star(state) >> 11) * 0x1.0p-53;
}

}  // namespace sim::zr
