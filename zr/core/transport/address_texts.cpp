/*
 * Converts IPv4 and MAC addresses between text and number, octet by octet with the first octet in
 * the highest bits. Parsers check the length before they index or split the text; writers rely on
 * the caller's buffer having the capacity given in the header.
 */
#include "zr/core/transport/address_texts.h"

#include <cstdio>
#include <cstring>

namespace zr {

namespace {

constexpr size_t kMaxIPAddrTextLength = 15;  // "255.255.255.255"
constexpr size_t kMACAddrTextLength = 17;    // "00:1A:2B:3C:4D:5E"
constexpr int kMACOctets = 6;
constexpr uint8_t kNotANibble = 0xFF;

// One decimal field of a dotted text: [begin, end) holds 1..3 digits.
bool ParseOctet(const char* begin, const char* end, uint32_t& octet) {
  // Three digits at most keep the sum at 999 or less, so it can't overflow before the range check.
  if (end - begin > 3) return false;
  octet = 0;
  for (const char* c = begin; c != end; ++c) {
    if (*c < '0' || *c > '9') return false;
    octet = octet * 10 + static_cast<uint32_t>(*c - '0');
  }
  return octet <= 255;
}

}  // namespace

bool IPAddrToInt(const char* text, uint32_t& value) {
  value = 0;
  if (text == nullptr || std::strlen(text) > kMaxIPAddrTextLength) return false;
  int placed = 0;
  const char* field = text;
  while (placed < 4 && *field != '\0') {
    const char* end = std::strchr(field, '.');
    if (end == nullptr) end = field + std::strlen(field);
    if (end != field) {
      uint32_t octet = 0;
      if (!ParseOctet(field, end, octet)) return false;
      value |= octet << (8 * (3 - placed));
      ++placed;
    }
    // Steps over the dot, or stays on the terminator, which ends the loop. An empty field gets
    // here without raising placed.
    field = *end == '.' ? end + 1 : end;
  }
  return placed == 4;
}

bool IntToIPAddr(uint32_t value, char* text) {
  std::snprintf(text, kIPAddrTextBytes, "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF,
                (value >> 8) & 0xFF, value & 0xFF);
  return true;
}

bool MACAddrToInt(const char* text, uint64_t& value) {
  if (text == nullptr || std::strlen(text) != kMACAddrTextLength) return false;
  uint64_t parsed = 0;
  for (int octet = 0; octet < kMACOctets; ++octet) {
    // The length check makes these reads valid: the last pair is at indexes 15 and 16 of 17
    // characters.
    const uint8_t high = HexCharToNibble(text[3 * octet]);
    const uint8_t low = HexCharToNibble(text[3 * octet + 1]);
    if (high == kNotANibble || low == kNotANibble) return false;
    parsed = parsed << 8 | static_cast<uint64_t>(high << 4 | low);
  }
  value = parsed;
  return true;
}

bool IntToMACAddr(uint64_t value, char* text) {
  if (value >> 48 != 0) return false;
  char* out = text;
  for (int octet = 0; octet < kMACOctets; ++octet) {
    // Octet 0 is shifted by 40 and octet 5 by 0, so the text starts with the highest byte.
    const auto byte = static_cast<uint8_t>(value >> (8 * (kMACOctets - 1 - octet)));
    if (octet > 0) *out++ = ':';
    *out++ = NibbleToHexChar(byte >> 4);
    *out++ = NibbleToHexChar(byte & 0x0F);
  }
  *out = '\0';
  return true;
}

void IntToStringR10(int value, char* text) { std::sprintf(text, "%d", value); }

char NibbleToHexChar(uint8_t v) {
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 16) return static_cast<char>('A' + v - 10);
  return 'F';
}

uint8_t HexCharToNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return kNotANibble;
}

}  // namespace zr
