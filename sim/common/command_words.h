#pragma once

// The word format of zr and yq command packets as the unit reads them: a run of
// little-endian 32-bit words, opcode in bits 31-24, sub-argument (count, mode,
// segment or FX3 sub-command) in bits 23-16, argument in bits 15-0. Packets
// are padded with NOP words (0x00000001, a wait of one clock).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace sim {

// Opcode 0xFF carries an FX3 command in its sub-argument.
inline constexpr std::uint8_t kFx3Opcode = 0xFF;

inline constexpr std::uint8_t Opcode(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 24); }
inline constexpr std::uint8_t SubArgument(std::uint32_t word) {
  return static_cast<std::uint8_t>(word >> 16);
}
inline constexpr std::uint16_t Argument(std::uint32_t word) { return static_cast<std::uint16_t>(word); }

inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void StoreWord(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Stores `words` little-endian from `bytes` on in one copy: data blocks fill
// whole memories word by word, and a byte-wise store per word made that the
// slowest part of a memory check, above all under a sanitizer. `words` is
// byte-swapped in place on a big-endian host.
inline void StoreWords(std::uint8_t* bytes, std::span<std::uint32_t> words) {
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& w : words) w = __builtin_bswap32(w);
  }
  std::memcpy(bytes, words.data(), words.size_bytes());
}

// Loads `words` little-endian from `bytes` on in one copy, the counterpart of
// StoreWords for a block that is changed in place.
inline void LoadWords(const std::uint8_t* bytes, std::span<std::uint32_t> words) {
  std::memcpy(words.data(), bytes, words.size_bytes());
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& w : words) w = __builtin_bswap32(w);
  }
}

// A packet read word by word. A transfer that a fault cut short may end inside
// a word; the partial word is not a command and is never read.
class WordReader {
 public:
  explicit WordReader(std::span<const std::uint8_t> packet) : packet_(packet) {}

  bool AtEnd() const { return Remaining() == 0; }
  std::size_t Remaining() const { return packet_.size() / 4 - next_; }
  std::uint32_t Next() { return LoadWord(&packet_[4 * next_++]); }
  // The bytes of the next `words` words, which are consumed.
  std::span<const std::uint8_t> TakeBytes(std::size_t words) {
    const auto bytes = packet_.subspan(4 * next_, 4 * words);
    next_ += words;
    return bytes;
  }
  void Skip(std::size_t words) { next_ += words; }

 private:
  std::span<const std::uint8_t> packet_;
  std::size_t next_ = 0;
};

}  // namespace sim
