/*
 * Builds each request as a fixed-size byte array, passes it to Exchange with the header its reply
 * must begin with, and decodes the bytes after that header. The array sizes set the lengths on the
 * wire, because Exchange sends the whole request and waits for exactly as many bytes as the reply
 * array holds. Exchange checks the header alone, so the identity and calibration writes compare
 * the returned values here and note a mismatch through CommFailure.
 */
#include "jd/core/transport/jd_protocol.h"

#include "jd/core/transport/exchange_failure.h"
#include "jd/core/transport/serial_exchange.h"

#include <array>
#include <bit>
#include <span>

namespace jd {
namespace {

using Byte = std::uint8_t;

// Converting to unsigned first makes the shift work on the bit pattern, and the narrowing drops
// everything above bit 15: code 1000 (0x03E8) gives 0x03 here and 0xE8 from CodeLowByte.
Byte CodeHighByte(int code) { return static_cast<Byte>(static_cast<std::uint32_t>(code) >> 8); }
Byte CodeLowByte(int code) { return static_cast<Byte>(static_cast<std::uint32_t>(code)); }

void StoreLittleEndian(std::uint32_t value, Byte* bytes) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<Byte>(value >> (8 * i));
  }
}

// Each byte is widened to unsigned before its shift; otherwise it would promote to signed int,
// which cannot hold 0x80 << 24.
std::uint32_t LoadLittleEndian(const Byte* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The exchanges whose whole reply is one acknowledgement byte: the reply is
// its own header.
template <std::size_t N>
JdStatus Acknowledged(HANDLE port, const std::array<Byte, N>& request, Byte acknowledgement) {
  std::array<Byte, 1> reply{};
  return Exchange(port, request, reply, std::span<const Byte>(&acknowledgement, 1));
}

// The first count bytes of request: the echo a reply starts with.
template <std::size_t N>
std::span<const Byte> Echo(const std::array<Byte, N>& request, std::size_t count) {
  return std::span<const Byte>(request).first(count);
}

}  // namespace

JdStatus SetOutput(HANDLE port, bool enable) {
  // enable counts as 0 or 1, so the sum is '1' or '1' + 2 = '3'.
  return Acknowledged(port, std::array<Byte, 2>{'E', static_cast<Byte>('1' + 2 * enable)}, 'E');
}

JdStatus Trigger(HANDLE port) { return Acknowledged(port, std::array<Byte, 1>{'T'}, 'T'); }

JdStatus SetVccCode(HANDLE port, int code) {
  return Acknowledged(port, std::array<Byte, 4>{'V', '0', CodeHighByte(code), CodeLowByte(code)},
                      'V');
}

JdStatus SetVtuneCode(HANDLE port, int code) {
  return Acknowledged(port, std::array<Byte, 3>{'v', CodeHighByte(code), CodeLowByte(code)}, 0x00);
}

JdStatus SelectChannel(HANDLE port, int channel) {
  return Acknowledged(port, std::array<Byte, 2>{'R', static_cast<Byte>('0' + channel)}, 'R');
}

JdStatus ReadChannel(HANDLE port, std::uint16_t* reading) {
  const std::array<Byte, 1> request{'r'};
  std::array<Byte, 3> reply{};
  // The request doubles as the expected echo. The reading follows it low byte first, unlike the
  // DAC codes sent out: 0xE8, 0x03 is 1000.
  const JdStatus status = Exchange(port, request, reply, request);
  if (status != jdNoError) {
    return status;
  }
  *reading = static_cast<std::uint16_t>(reply[1] | reply[2] << 8);
  return jdNoError;
}

JdStatus ReadIdentity(HANDLE port, std::uint32_t* serial, std::uint32_t* firmware) {
  const std::array<Byte, 4> request{'S', 'r', 'h', 's'};
  std::array<Byte, 12> reply{};
  const JdStatus status = Exchange(port, request, reply, request);
  if (status != jdNoError) {
    return status;
  }
  *serial = LoadLittleEndian(&reply[4]);
  *firmware = LoadLittleEndian(&reply[8]);
  return jdNoError;
}

JdStatus WriteIdentity(HANDLE port, std::uint32_t serial, std::uint32_t firmware) {
  std::array<Byte, 12> request{'S', 'w', 'h', 's'};
  StoreLittleEndian(serial, &request[4]);
  StoreLittleEndian(firmware, &request[8]);
  std::array<Byte, 12> reply{};
  const JdStatus status = Exchange(port, request, reply, Echo(request, 4));
  if (status != jdNoError) {
    return status;
  }
  return reply == request ? jdNoError : CommFailure(port, ExchangeFailure::kNoMatch);
}

JdStatus ReadCalibrationField(HANDLE port, int field, std::uint32_t* bits) {
  const std::array<Byte, 3> request{'C', 'r', static_cast<Byte>(field)};
  std::array<Byte, 8> reply{};
  const JdStatus status = Exchange(port, request, reply, request);
  if (status != jdNoError) {
    return status;
  }
  *bits = LoadLittleEndian(&reply[4]);
  return jdNoError;
}

JdStatus WriteCalibrationField(HANDLE port, int field, std::uint32_t bits) {
  std::array<Byte, 8> request{'C', 'w', static_cast<Byte>(field), 0};
  StoreLittleEndian(bits, &request[4]);
  std::array<Byte, 8> reply{};
  // The fourth reply byte stays out of both this header and the comparison below, so any value in
  // it is accepted.
  const JdStatus status = Exchange(port, request, reply, Echo(request, 3));
  if (status != jdNoError) {
    return status;
  }
  // For fields after 0, a stored 0x80000000 (-0) matches a written 0, while a NaN gives jdCommErr
  // even when its bits come back unchanged.
  const std::uint32_t stored = LoadLittleEndian(&reply[4]);
  const bool matches = field == 0 ? stored == bits
                                  : std::bit_cast<float>(stored) == std::bit_cast<float>(bits);
  return matches ? jdNoError : CommFailure(port, ExchangeFailure::kNoMatch);
}

}  // namespace jd
