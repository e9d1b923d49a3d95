#pragma once

// The service packets a networked zr unit takes on UDP port 43957: 2048 bytes,
// two zero bytes, the magic "RXEQ", a big-endian command (0 network
// configuration kept until restart, 1 the same stored for good, 2 reset,
// 3 flush queue) and, for a configuration, the unit's new IPv4 address (first
// octet first) and two big-endian ports (second port at bytes 12-13, first
// port at 14-15). Read from the layout alone, independent of the library's
// packet builders.

#include <cstdint>
#include <optional>
#include <span>

namespace sim::zr {

inline constexpr std::uint16_t kServicePort = 43957;
inline constexpr std::size_t kServicePacketBytes = 2048;

enum class ServiceCommand : std::uint16_t {
  kConfigVolatile = 0,
  kConfigNonVolatile = 1,
  kReset = 2,
  kFlushQueue = 3,
};

struct ServiceRequest {
  ServiceCommand command = ServiceCommand::kReset;
  // Configuration packets only.
  std::uint32_t address = 0;  // first octet in bits 31-24
  std::uint16_t firstPort = 0;
  std::uint16_t secondPort = 0;
};

// The request a packet carries; none for a packet of another size, without
// the zero bytes and magic, or with an unknown command.
std::optional<ServiceRequest> DecodeServicePacket(std::span<const std::uint8_t> packet);

}  // namespace sim::zr
