#pragma once

// Command packets built by hand from the word format (opcode in bits 31-24,
// sub-argument in 23-16, argument in 15-0; little-endian; NOP padding), and
// little-endian reads of the blocks a unit returns. Independent of the
// library's encoder on purpose.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace sim::testing {

constexpr std::uint32_t Word(std::uint8_t opcode, std::uint8_t sub, std::uint16_t argument) {
  return static_cast<std::uint32_t>(opcode) << 24 | static_cast<std::uint32_t>(sub) << 16 | argument;
}

inline void AppendWords(std::vector<std::uint32_t>& to, std::initializer_list<std::uint32_t> words) {
  to.insert(to.end(), words.begin(), words.end());
}

// A 2048-byte packet: `words` from the start, NOP words after them.
inline std::vector<std::uint8_t> Packet(std::span<const std::uint32_t> words) {
  std::vector<std::uint8_t> packet(2048);
  for (std::size_t i = 0; i < 512; ++i) {
    const std::uint32_t w = i < words.size() ? words[i] : 0x00000001;
    for (int b = 0; b < 4; ++b) packet[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
  }
  return packet;
}

inline std::vector<std::uint8_t> Packet(std::initializer_list<std::uint32_t> words) {
  return Packet(std::span(words.begin(), words.size()));
}

inline std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace sim::testing
