#pragma once

// The data side of a networked zr unit's link: the data stream (8192-byte data
// and aux blocks) leaves in datagrams of an 8-byte header and one payload of
// 8192 bytes, or 32768 bytes while fragmentation is on. Bytes 0-1 of the
// header hold a 16-bit little-endian counter that grows by one per datagram,
// wrapping at 65536, across transfers; bytes 2-7 are zero. Stream bytes short
// of one payload wait in the unit for more.
//
// Faults on demand, each hitting one datagram counted from the moment it is
// armed:
// - kDrop: the datagram is lost on the way (its counter is used up, so the
//   next one arrives with a jump of two);
// - kDuplicate: it arrives twice;
// - kSwapWithNext: it arrives after the datagram that follows it;
// - kTruncate: it arrives cut to half its payload.
//
// Not thread-safe: its owner guards it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace sim::zr {

inline constexpr std::size_t kDatagramHeaderBytes = 8;

enum class DatagramFault {
  kDrop,
  kDuplicate,
  kSwapWithNext,
  kTruncate,
};

class DatagramSender {
 public:
  // Puts one datagram on the wire.
  using Wire = std::function<void(std::span<const std::uint8_t> datagram)>;

  DatagramSender(std::uint16_t firstCounter, Wire wire);

  // The datagram `after` datagrams from the next one (0: the next) suffers
  // `fault`.
  void InjectFault(DatagramFault fault, int after);

  // Appends stream bytes and sends every whole payload of `payloadBytes`.
  void Send(std::span<const std::uint8_t> stream, std::size_t payloadBytes);

  // Drops stream bytes not yet sent and a datagram held back for a swap: the
  // unit restarted.
  void DiscardPending();

  std::uint64_t DatagramsFramed() const { return framed_; }

 private:
  void Emit(std::span<const std::uint8_t> payload);

  Wire wire_;
  std::uint16_t counter_;
  std::uint64_t framed_ = 0;  // datagrams framed so far: the ordinal of the next one
  std::map<std::uint64_t, DatagramFault> faults_;  // by ordinal
  std::vector<std::uint8_t> pending_;              // stream bytes short of a payload
  std::vector<std::uint8_t> heldBack_;             // a swapped datagram waiting for its successor
  std::vector<std::uint8_t> datagram_;
};

}  // namespace sim::zr
