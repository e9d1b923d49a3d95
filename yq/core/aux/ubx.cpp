/*
 * Turns UBX messages into wire bytes and finds them again in receiver output. Building and
 * checking share one helper, which lays the covered bytes out contiguously and sums them, so both
 * apply the same rule. Parsing only cuts frames out; a caller tests each one with
 * UBXChecksumValid.
 */
#include "yq/core/aux/ubx.h"

#include <limits>

#include "platform/assert/always_assert.h"

namespace yq {
namespace {

constexpr const char* kSource = "yq_ubx";
constexpr int kFrameOverhead = 8;  // sync pair, class, id, length, checksum

// Class, id and the little-endian length: the bytes the checksum covers
// before the payload.
std::vector<uint8_t> ChecksumHead(const UBXMsg& msg) {
  const auto length = static_cast<uint16_t>(msg.payload.size());
  return {msg.msgClass, msg.id, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
}

void ChecksumOf(const UBXMsg& msg, uint8_t& a, uint8_t& b) {
  std::vector<uint8_t> covered = ChecksumHead(msg);
  covered.insert(covered.end(), msg.payload.begin(), msg.payload.end());
  UBXChecksum(covered.data(), static_cast<int>(covered.size()), a, b);
}

}  // namespace

void UBXChecksum(const uint8_t* data, int len, uint8_t& a, uint8_t& b) {
  a = 0;
  b = 0;
  for (int i = 0; i < len; ++i) {
    // Worked case: 06 24 00 00 gives a = 2A and b = 06, 30, 5A, 84, so the pair is 2A 84.
    a = static_cast<uint8_t>(a + data[i]);
    b = static_cast<uint8_t>(b + a);
  }
}

std::vector<uint8_t> UBXBuildMessage(UBXMsg& msg) {
  // Checked before ChecksumHead narrows the size to 16 bits, where 65536 would become 0.
  ALWAYS_ASSERT(kSource, msg.payload.size() <= std::numeric_limits<uint16_t>::max());
  ChecksumOf(msg, msg.checksumA, msg.checksumB);
  std::vector<uint8_t> wire = {msg.sync1, msg.sync2};
  const std::vector<uint8_t> head = ChecksumHead(msg);
  wire.insert(wire.end(), head.begin(), head.end());
  wire.insert(wire.end(), msg.payload.begin(), msg.payload.end());
  wire.push_back(msg.checksumA);
  wire.push_back(msg.checksumB);
  return wire;
}

std::vector<UBXMsg> UBXParse(const uint8_t* buf, int len) {
  std::vector<UBXMsg> messages;
  if (len < kFrameOverhead + 1) return messages;
  int i = 0;
  while (i < len - kFrameOverhead) {
    if (buf[i] != UBXMsg::kSync1 || buf[i + 1] != UBXMsg::kSync2) {
      ++i;
      continue;
    }
    // The bytes promote to int before the shift, so 24 00 gives 36 and the maximum is 65535.
    const int length = buf[i + 4] | buf[i + 5] << 8;
    if (i + kFrameOverhead + length > len) break;
    UBXMsg msg;
    msg.msgClass = buf[i + 2];
    msg.id = buf[i + 3];
    msg.payload.assign(buf + i + 6, buf + i + 6 + length);
    msg.checksumA = buf[i + 6 + length];
    msg.checksumB = buf[i + 7 + length];
    messages.push_back(std::move(msg));
    // Stepping over the whole frame keeps a sync pair inside the payload from starting another
    // message.
    i += kFrameOverhead + length;
  }
  return messages;
}

bool UBXChecksumValid(const UBXMsg& msg) {
  if (msg.payload.size() > std::numeric_limits<uint16_t>::max()) return false;
  uint8_t a = 0;
  uint8_t b = 0;
  ChecksumOf(msg, a, b);
  return a == msg.checksumA && b == msg.checksumB;
}

}  // namespace yq
