#pragma once

// UDPDevice: the socket layer under the network transport of the networked
// units (ZR80C, ZR90C). One connected UDP socket per unit carries the zr
// command protocol: each command packet leaves as one 2048-byte datagram, and a
// data transfer of len bytes arrives as len / payload-size data datagrams, each
// an 8-byte header (a 16-bit little-endian sequence counter in bytes 0-1) and
// its payload. Transfers use the same 32 slots as the USB transport.
//
// Datagram sizes belong to each transport: one unit's link may carry 32 KiB
// payloads while another's carries 8 KiB ones.

#include <cstdint>

namespace zr {

// Sizes of one unit's data datagrams.
struct UDPXferSizes {
  int messagesPerTransfer;  // datagrams that fill the 2 MiB slot buffer
  int datagramBytes;        // header + payload
  int payloadBytes;
};

inline constexpr int kUDPHeaderBytes = 8;
inline constexpr UDPXferSizes kUDPUnfragmentedSizes{256, 8200, 8192};
inline constexpr UDPXferSizes kUDPFragmentedSizes{64, 32776, 32768};
// Every slot buffer holds the largest transfer of either setting.
inline constexpr int kUDPSlotBufferBytes = 2097152;
inline constexpr int kUDPSlots = 32;
inline constexpr int kUDPCommandPacketBytes = 2048;

class UDPDevice {
 public:
  virtual ~UDPDevice() = default;

  // Opens and configures the socket from hostIP to deviceIP, both on `port`,
  // and allocates the slot buffers. True on success; failures are logged.
  virtual bool AllocateResources(const char* hostIP, const char* deviceIP, uint16_t port) = 0;
  // Closes the socket and frees the slot buffers. True.
  virtual bool Deallocate() = 0;

  // Sends one command packet (kUDPCommandPacketBytes) as one datagram.
  virtual void BeginCommandXfer(int slot, const uint8_t* packet) = 0;
  // The byte count the send returned (negative for a failed send); clears it.
  virtual int FinishCommandXfer(int slot) = 0;

  // Records a data transfer of len bytes; nothing is received yet. Transfers
  // always land in the slot's own buffer.
  virtual void BeginDataXfer(int slot, int len, int timeoutMs) = 0;
  // Receives the transfer's datagrams into the slot buffer; the payload bytes
  // received.
  virtual int FinishDataXfer(int slot) = 0;

  virtual uint8_t* Data(int slot) const = 0;
  virtual bool TimedOut(int slot) const = 0;
  virtual int XferLenRequested(int slot) const = 0;
};

}  // namespace zr
