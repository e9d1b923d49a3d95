/*
 * Builds service packets and sends them over short-lived UDP sockets. The Get functions fill only
 * the leading bytes of the caller's buffer; the Send functions start from a zeroed packet, have it
 * filled and hand it to SendServicePacket, which binds, connects and sends once. A configuration
 * is broadcast, because the address it carries is one the unit has yet to take, while a reset goes
 * straight to the unit's address. No state is kept between calls.
 */
#include "zr/core/transport/udp_service_packets.h"

#include <sys/socket.h>

#include <array>

#include "zr/core/transport/address_texts.h"
#include "zr/core/transport/udp_socket.h"
#include "zr/core/transport/zr_debug.h"

namespace zr {

namespace {

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFF;  // 255.255.255.255

using ServicePacket = std::array<uint8_t, kUDPServicePacketBytes>;

// Shifts make the result independent of the host's byte order: 0x1234 is stored as 0x12, then
// 0x34.
void PutBigEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

// Bytes 0-7: the two zero bytes, the magic and the command.
void PutServiceHeader(uint8_t* packet, UDPServiceCommand command) {
  packet[0] = 0;
  packet[1] = 0;
  packet[2] = 'R';
  packet[3] = 'X';
  packet[4] = 'E';
  packet[5] = 'Q';
  PutBigEndian16(packet + 6, static_cast<uint16_t>(command));
}

// Sends one service packet from hostIP:43957 to `destination`:43957 (host
// order), with broadcast permission when `broadcast`. `sender` names the
// exported step in the log lines.
bool SendServicePacket(const char* sender, const char* hostIP, uint32_t destination, bool broadcast,
                       const ServicePacket& packet) {
  instrument::FileLogger& log = networkErrorLogger();
  uint32_t host = 0;
  if (!IPAddrToInt(hostIP, host)) {
    log.Log("Error: %s invalid IP address\n", sender);
    return false;
  }
  // Owns the descriptor from here on, so each early return below closes it without cleanup of its
  // own.
  UniqueSocket socket(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!socket.IsOpen()) {
    log.Log("Error: %s socket failed\n", sender);
    return false;
  }
  int r = BindIpv4(socket.Get(), host, kUDPServicePort);
  if (r != 0) {
    log.Log("Error: %s bind returned %d\n", sender, r);
    return false;
  }
  // Must come before the connect: Linux refuses to connect a UDP socket to a broadcast address
  // without this permission.
  if (broadcast) {
    const int on = 1;
    r = ::setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (r != 0) {
      log.Log("Error: %s setsockopt SO_BROADCAST returned %d\n", sender, r);
      return false;
    }
  }
  r = ConnectIpv4(socket.Get(), destination, kUDPServicePort);
  if (r != 0) {
    log.Log("Error: %s connect returned %d\n", sender, r);
    return false;
  }
  const ssize_t sent = ::send(socket.Get(), packet.data(), packet.size(), 0);
  // One comparison covers both failures, since a short count and the -1 of a failed send each
  // differ from the packet size.
  if (sent != static_cast<ssize_t>(packet.size())) {
    log.Log("Error: %s send returned %d\n", sender, static_cast<int>(sent));
    return false;
  }
  return true;
}

}  // namespace

bool GetUDPConfigPacket(uint8_t* packet, uint16_t firstPort, const char* deviceIP,
                        uint16_t secondPort, bool nonVolatile) {
  uint32_t address = 0;
  if (!IPAddrToInt(deviceIP, address)) return false;
  PutServiceHeader(packet, nonVolatile ? UDPServiceCommand::kConfigNonVolatile
                                       : UDPServiceCommand::kConfigVolatile);
  // Takes the octets from the top down: for 0x0A000005 the shifts 24, 16, 8 and 0 give bytes 10,
  // 0, 0 and 5.
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  // The second port precedes the first on the wire, the reverse of the parameter order.
  PutBigEndian16(packet + 12, secondPort);
  PutBigEndian16(packet + 14, firstPort);
  return true;
}

bool GetUDPResetPacket(uint8_t* packet) {
  PutServiceHeader(packet, UDPServiceCommand::kReset);
  return true;
}

bool GetUDPFlushQueuePacket(uint8_t* packet) {
  PutServiceHeader(packet, UDPServiceCommand::kFlushQueue);
  return true;
}

bool SendUDPConfigPacketLinuxSock(const char* hostIP, uint16_t firstPort, const char* deviceIP,
                                  uint16_t secondPort, bool nonVolatile) {
  // The braces zero the whole packet, which the layout needs because the builder writes only bytes
  // 0-15.
  ServicePacket packet{};
  if (!GetUDPConfigPacket(packet.data(), firstPort, deviceIP, secondPort, nonVolatile)) {
    networkErrorLogger().Log("Error: %s GetUDPConfigPacket failed\n", __func__);
    return false;
  }
  return SendServicePacket(__func__, hostIP, kLimitedBroadcast, true, packet);
}

bool SendUDPPresetPacketLinuxSock(const char* hostIP, const char* deviceIP) {
  ServicePacket packet{};
  GetUDPResetPacket(packet.data());
  uint32_t device = 0;
  if (!IPAddrToInt(deviceIP, device)) {
    networkErrorLogger().Log("Error: %s invalid IP address\n", __func__);
    return false;
  }
  return SendServicePacket(__func__, hostIP, device, false, packet);
}

bool SendUDPPresetPacket(const char* hostIP, const char* deviceIP) {
  return SendUDPPresetPacketLinuxSock(hostIP, deviceIP);
}

}  // namespace zr
