/*
 * Builds a configuration EEPROM image in memory. The image starts as 0xFF with the bytes below
 * 0x18 zeroed, then PutDescriptor writes the three strings one after another, each call returning
 * where the next begins. The user area follows the last string. The checksum comes last because it
 * covers all the bytes before it. UserAreaOffset adds up the same descriptor lengths without
 * writing, so both arrive at the same place.
 */
#include "sim/ftdi/eeprom_image.h"

#include <stdexcept>

namespace sim::ftdi {
namespace {

constexpr int kStringsStart = 0x18;

// A length byte and a type byte, then two bytes per character: "ABC" takes 8.
int DescriptorBytes(const std::string& text) { return 2 + 2 * static_cast<int>(text.size()); }

int PutDescriptor(std::vector<std::uint8_t>& eeprom, int pointerField, int at, const std::string& text) {
  const int length = DescriptorBytes(text);
  // The first descriptor, at 0x18, is stored as 0x98.
  eeprom[pointerField] = static_cast<std::uint8_t>(0x80 | at);
  eeprom[pointerField + 1] = static_cast<std::uint8_t>(length);
  eeprom[at] = static_cast<std::uint8_t>(length);
  eeprom[at + 1] = 0x03;  // string descriptor
  for (std::size_t i = 0; i < text.size(); ++i) {
    eeprom[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
    eeprom[at + 3 + 2 * i] = 0;
  }
  return at + length;
}

}  // namespace

int UserAreaOffset(const std::string& manufacturer, const std::string& product,
                   const std::string& serial) {
  return kStringsStart + DescriptorBytes(manufacturer) + DescriptorBytes(product) +
         DescriptorBytes(serial);
}

std::vector<std::uint8_t> BuildConfigEeprom(const std::string& manufacturer,
                                            const std::string& product,
                                            const std::string& serial,
                                            const std::vector<std::uint8_t>& userArea, int size) {
  const int userStart = UserAreaOffset(manufacturer, product, serial);
  // The last two bytes are kept for the checksum, so a 128-byte part has room up to byte 126. The
  // indexing below is unchecked and relies on this test coming first.
  if (userStart + static_cast<int>(userArea.size()) > size - 2) {
    throw std::invalid_argument("strings and user area do not fit the EEPROM");
  }
  std::vector<std::uint8_t> eeprom(static_cast<std::size_t>(size), 0xFF);
  for (int i = 0; i < kStringsStart; ++i) eeprom[i] = 0;
  eeprom[2] = 0x03;  // vendor 0x0403
  eeprom[3] = 0x04;
  int at = PutDescriptor(eeprom, 0x0E, kStringsStart, manufacturer);
  at = PutDescriptor(eeprom, 0x10, at, product);
  at = PutDescriptor(eeprom, 0x12, at, serial);
  for (std::size_t i = 0; i < userArea.size(); ++i) eeprom[at + i] = userArea[i];
  // The chip's checksum over the words before the last one.
  std::uint16_t checksum = 0xAAAA;
  for (int i = 0; i < size - 2; i += 2) {
    // Each little-endian word is XORed in and the sum rotated left by one bit: the first word is
    // 0, so 0xAAAA becomes 0x5555.
    checksum ^= static_cast<std::uint16_t>(eeprom[i] | eeprom[i + 1] << 8);
    checksum = static_cast<std::uint16_t>(checksum << 1 | checksum >> 15);
  }
  eeprom[size - 2] = static_cast<std::uint8_t>(checksum);
  eeprom[size - 1] = static_cast<std::uint8_t>(checksum >> 8);
  return eeprom;
}

}  // namespace sim::ftdi
