#pragma once

// A bridge's configuration EEPROM as FTDI lays it out: configuration words,
// string-descriptor pointers at 0x0E..0x13 (pointer | 0x80, length in bytes),
// the three string descriptors from 0x18, the user area after them and the
// checksum word at the end. Written from the chip's format, not from our
// D2XX layer.

#include <cstdint>
#include <string>
#include <vector>

namespace sim::ftdi {

// size: 128 (93C46) or 256 (93C56). The user area starts right after the
// serial descriptor; bytes not given are 0xFF, as on an erased part.
std::vector<std::uint8_t> BuildConfigEeprom(const std::string& manufacturer,
                                            const std::string& product,
                                            const std::string& serial,
                                            const std::vector<std::uint8_t>& userArea,
                                            int size = 128);

// Where BuildConfigEeprom put the user area.
int UserAreaOffset(const std::string& manufacturer, const std::string& product,
                   const std::string& serial);

}  // namespace sim::ftdi
