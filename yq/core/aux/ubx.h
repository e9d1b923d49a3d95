#pragma once

// UBX messages, the binary protocol in which the host configures a YQ70's
// GPS receiver (written through the unit's GPS write command; the replies
// come back in the NMEA ring of the aux blocks, between the sentences).
//
// On the wire: sync bytes 0xB5 0x62, class, id, u16 payload length
// (little-endian), payload, and two checksum bytes, the 8-bit Fletcher sum of
// the bytes from class through the end of the payload.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yq {

struct UBXMsg {
  static constexpr uint8_t kSync1 = 0xB5;
  static constexpr uint8_t kSync2 = 0x62;

  uint8_t sync1 = kSync1;
  uint8_t sync2 = kSync2;
  uint8_t msgClass = 0;
  uint8_t id = 0;
  std::vector<uint8_t> payload;
  uint8_t checksumA = 0;
  uint8_t checksumB = 0;
};

// The receiver's navigation-engine configuration (CFG-NAV5): polled with an
// empty payload, answered and set with a 36-byte one whose byte 2 is the
// dynamic platform model.
namespace ubx {
constexpr uint8_t kClassCfg = 0x06;
constexpr uint8_t kIdNav5 = 0x24;
constexpr size_t kNav5PayloadBytes = 36;
constexpr size_t kNav5PlatformModelByte = 2;
}  // namespace ubx

// The 8-bit Fletcher checksum of `len` bytes: a = b = 0, then per byte
// a += byte, b += a, both modulo 256. Nothing is read for len < 1.
void UBXChecksum(const uint8_t* data, int len, uint8_t& a, uint8_t& b);

// The message on the wire (payload length + 8 bytes); its checksum is
// computed and also stored into `msg`. A payload longer than the 16-bit
// length field can say is a programming error.
std::vector<uint8_t> UBXBuildMessage(UBXMsg& msg);

// The messages found in `len` bytes of receiver output, in order: at each
// sync pair a message is read whole (its checksum bytes as they stand, not
// verified) and the scan goes on after it; other bytes are skipped. A message
// whose declared length runs past the end ends the scan. Empty for len < 9.
std::vector<UBXMsg> UBXParse(const uint8_t* buf, int len);

// The message's checksum bytes are those of its class, id, length and
// payload.
bool UBXChecksumValid(const UBXMsg& msg);

}  // namespace yq
