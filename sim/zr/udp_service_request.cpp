/*
 * Checks and decodes one service packet into a ServiceRequest, reading each field byte by byte so
 * that the host's byte order plays no part.
 */
#include "sim/zr/udp_service_request.h"

namespace sim::zr {
namespace {

// High byte first: 0x13, 0x89 gives 0x1389, or 5001.
std::uint16_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

}  // namespace

std::optional<ServiceRequest> DecodeServicePacket(std::span<const std::uint8_t> packet) {
  // The size is tested first; it makes every fixed offset read below valid.
  if (packet.size() != kServicePacketBytes || packet[0] != 0 || packet[1] != 0 || packet[2] != 'R' ||
      packet[3] != 'X' || packet[4] != 'E' || packet[5] != 'Q') {
    return std::nullopt;
  }
  const std::uint16_t command = BigEndian16(packet, 6);
  // kFlushQueue is the highest command, so this bound must move if one is added after it.
  if (command > static_cast<std::uint16_t>(ServiceCommand::kFlushQueue)) return std::nullopt;
  ServiceRequest request;
  request.command = static_cast<ServiceCommand>(command);
  if (request.command == ServiceCommand::kConfigVolatile ||
      request.command == ServiceCommand::kConfigNonVolatile) {
    // Octets 10, 1, 2, 3 give 0x0A010203. The casts keep a first octet of 128 or more from being
    // shifted into a signed int's sign bit.
    request.address = static_cast<std::uint32_t>(packet[8]) << 24 | static_cast<std::uint32_t>(packet[9]) << 16 |
                      static_cast<std::uint32_t>(packet[10]) << 8 | packet[11];
    request.secondPort = BigEndian16(packet, 12);
    request.firstPort = BigEndian16(packet, 14);
  }
  return request;
}

}  // namespace sim::zr
