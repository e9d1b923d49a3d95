#pragma once

// FX3 boot images built word by word for the tests, independently of the
// library's own walk: signature, sections, terminator, entry point, checksum.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace instrument_test {

inline uint32_t Word(const std::vector<uint8_t>& image, size_t word) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | image[4 * word + static_cast<size_t>(i)];
  return value;
}

// An image of the given sections (each the data words of one section at load
// address 0x40000000), the terminator, an entry point and a checksum word of
// `checksum`, then zero filler up to `bytes`.
inline std::vector<uint8_t> Fx3Image(const std::vector<std::vector<uint32_t>>& sections, uint32_t checksum,
                                     size_t bytes = 64) {
  std::vector<uint32_t> words = {0x00B00000u | 'Y' << 8 | 'C'};
  for (const std::vector<uint32_t>& data : sections) {
    words.push_back(static_cast<uint32_t>(data.size()));
    words.push_back(0x40000000);
    words.insert(words.end(), data.begin(), data.end());
  }
  words.insert(words.end(), {0u, 0x40001234u, checksum});
  std::vector<uint8_t> image(std::max(bytes, 4 * words.size()));
  for (size_t w = 0; w < words.size(); ++w) {
    for (int i = 0; i < 4; ++i) image[4 * w + static_cast<size_t>(i)] = static_cast<uint8_t>(words[w] >> (8 * i));
  }
  return image;
}

struct Fx3TestSection {
  uint32_t address;
  std::vector<uint32_t> words;
};

// A sound image: the sections at their own load addresses, the terminator,
// `entry`, the checksum those sections make, then zero filler up to `bytes`.
inline std::vector<uint8_t> SoundFx3Image(const std::vector<Fx3TestSection>& sections, uint32_t entry,
                                          size_t bytes = 64) {
  std::vector<uint32_t> words = {0x00B00000u | 'Y' << 8 | 'C'};
  uint32_t checksum = 0;
  for (const Fx3TestSection& section : sections) {
    words.push_back(static_cast<uint32_t>(section.words.size()));
    words.push_back(section.address);
    words.insert(words.end(), section.words.begin(), section.words.end());
    for (uint32_t w : section.words) checksum += w;
  }
  words.insert(words.end(), {0u, entry, checksum});
  std::vector<uint8_t> image(std::max(bytes, 4 * words.size()));
  for (size_t w = 0; w < words.size(); ++w) {
    for (int i = 0; i < 4; ++i) image[4 * w + static_cast<size_t>(i)] = static_cast<uint8_t>(words[w] >> (8 * i));
  }
  return image;
}

// The little-endian bytes of `words`, as the chip holds them in its RAM.
inline std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// The serial marker "11111111" as a UTF-16 text at byte `at`.
inline void PutSerialMarker(std::vector<uint8_t>& image, size_t at) {
  for (size_t d = 0; d < 8; ++d) image[at + 2 * d] = '1';
}

// "FW Ver" and the version, high byte first, at byte `at`.
inline void PutVersionStamp(std::vector<uint8_t>& image, size_t at, uint16_t version) {
  const std::string stamp = "FW Ver";
  std::copy(stamp.begin(), stamp.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  image[at + 6] = static_cast<uint8_t>(version >> 8);
  image[at + 7] = static_cast<uint8_t>(version);
}

}  // namespace instrument_test
