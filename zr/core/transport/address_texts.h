#pragma once

// Text forms of the addresses that the service packets and the maintenance
// functions of the networked units exchange.
//
// An IPv4 address as a number holds the first octet of the dotted text in
// bits 31-24; a MAC address as a number holds its six octets in the low 48
// bits, the first octet of the text in bits 47-40.
//
// Texts reach these functions from clients, so they are checked before any
// part of them is used: an IPv4 text is a dotted quad of decimal fields of at
// most 15 characters, a MAC text has hexadecimal digits in every digit place.

#include <cstdint>

namespace zr {

// Capacities of the texts the writers below produce, terminator included.
inline constexpr int kIPAddrTextBytes = 16;
inline constexpr int kMACAddrTextBytes = 18;

// Parses a dotted IPv4 text ("10.1.2.3"). value is 0 first, then takes the
// octets one by one from the first field on. False for a null text, a text of
// more than 15 characters, fewer than four fields, a field that is not all
// decimal digits or a field above 255; the octets placed before the failing
// field stay in value. Empty fields ("1..2.3.4") are skipped and fields after
// the fourth are ignored, as the units' own tools write them.
bool IPAddrToInt(const char* text, uint32_t& value);

// Writes the dotted decimal text of value into text (kIPAddrTextBytes). True.
bool IntToIPAddr(uint32_t value, char* text);

// Parses a MAC text of exactly 17 characters: six pairs of hexadecimal digits
// (either case) at positions 0, 3, 6, 9, 12 and 15; the characters between the
// pairs are separators and are not examined (":" and "-" both occur). value is
// written only on success.
bool MACAddrToInt(const char* text, uint64_t& value);

// Writes "00:1A:2B:3C:4D:5E" (upper case) into text (kMACAddrTextBytes).
// False, writing nothing, when value does not fit in 48 bits.
bool IntToMACAddr(uint64_t value, char* text);

// The decimal text of value into text (12 bytes hold any int).
void IntToStringR10(int value, char* text);

// 0..15 to '0'..'9', 'A'..'F'; larger values give 'F'.
char NibbleToHexChar(uint8_t v);
// '0'..'9', 'A'..'F', 'a'..'f' to 0..15; any other character gives 0xFF.
uint8_t HexCharToNibble(char c);

}  // namespace zr
