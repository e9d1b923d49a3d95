#pragma once

// Service packets of the networked units (ZR80C, ZR90C). Besides its measuring
// link a unit listens on UDP port 43957 for 2048-byte service packets: a
// network configuration, broadcast by a host to give the unit a new IPv4
// address and ports, and a reset, sent straight to a unit to restart it.
//
// Layout (all other bytes 0):
//   0-1   0x00 0x00
//   2-5   "RXEQ"
//   6-7   command, big-endian (UDPServiceCommand)
//   8-11  configuration only: the unit's new IPv4 address, first octet first
//   12-13 configuration only: second port, big-endian
//   14-15 configuration only: first port, big-endian
//
// Each sender opens its own socket on the caller's thread, binds the host end
// to port 43957 without address reuse (so two sends at once cannot both bind;
// the second fails), sends one packet and closes the socket. Failures are
// logged to the network error log with the sender's name and the failing
// call's result; nothing is retried. The unit answers neither packet.

#include <cstdint>

namespace zr {

inline constexpr uint16_t kUDPServicePort = 43957;
inline constexpr int kUDPServicePacketBytes = 2048;

enum class UDPServiceCommand : uint16_t {
  kConfigVolatile = 0,     // address in use until the unit restarts
  kConfigNonVolatile = 1,  // address stored in the unit's non-volatile memory
  kReset = 2,
  kFlushQueue = 3,
};

// Writes bytes 0-15 of a configuration packet (the caller zeroes the rest).
// False, writing nothing, when deviceIP is not a valid IPv4 text.
bool GetUDPConfigPacket(uint8_t* packet, uint16_t firstPort, const char* deviceIP,
                        uint16_t secondPort, bool nonVolatile);
// Write bytes 0-7 of the reset and flush-queue packets. True.
bool GetUDPResetPacket(uint8_t* packet);
bool GetUDPFlushQueuePacket(uint8_t* packet);

// Broadcasts a configuration packet (to 255.255.255.255:43957) from hostIP.
// Blocks only for the send. True when all 2048 bytes went out; false for an
// invalid address text or any failed socket call.
bool SendUDPConfigPacketLinuxSock(const char* hostIP, uint16_t firstPort, const char* deviceIP,
                                  uint16_t secondPort, bool nonVolatile);

// Sends the reset packet from hostIP to deviceIP:43957. True when all 2048
// bytes went out. SendUDPPresetPacket is the network preset's entry point.
bool SendUDPPresetPacketLinuxSock(const char* hostIP, const char* deviceIP);
bool SendUDPPresetPacket(const char* hostIP, const char* deviceIP);

}  // namespace zr
