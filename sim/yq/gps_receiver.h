#pragma once

// The GPS receiver of a YQ70 as its aux blocks show it. Once a second, at a
// PPS edge of the unit's 122.88 MHz clock, the unit latches the edge's tick
// count, advances the 2-bit PPS sequence number and marks in its 512-word NMEA
// ring the receiver output of the second that just ended: the words from the
// read index up to (not including) the write index. That output is the RMC
// and GGA sentences of that second, followed by the replies to the UBX
// messages the host wrote since the edge before.
//
// UBX: the host writes bytes to the receiver (GPS write words); the receiver
// answers a CFG-NAV5 poll (class 0x06, id 0x24, no payload) with its current
// navigation settings, and a CFG-NAV5 with a 36-byte payload by taking those
// settings (its dynamic platform model is payload byte 2) and acknowledging
// with ACK-ACK. Messages with a wrong checksum are ignored, as a receiver does.
//
// Not thread-safe: its owner guards it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/yq/aux_block.h"

namespace sim::yq {

inline constexpr std::uint64_t kTicksPerSecond = 122880000;
inline constexpr std::size_t kNav5PayloadBytes = 36;

// The receiver's view. With `present` false the unit has no receiver: no PPS
// edges, an empty ring, and UBX writes go unanswered.
struct GpsScene {
  bool present = false;
  // Sentences carry status "A" (a valid fix) or "V".
  bool fix = true;
  // The unit's timebase is disciplined to the PPS (aux status bit 10), and its
  // discipline has settled on `disciplinedDac`.
  bool disciplined = true;
  std::uint32_t disciplinedDac = 0x8123;
  // UTC second, since 1970, of the PPS edge at tick 0; edge k comes k seconds
  // of the unit's clock later.
  std::int64_t utcAtTickZero = 1700000000;
  double latitudeDeg = 48.1173;   // north positive
  double longitudeDeg = 11.5167;  // east positive
  double altitudeM = 545.4;
};

class GpsReceiver {
 public:
  GpsReceiver();

  // A new receiver: settings, ring and pending replies start over.
  void SetScene(const GpsScene& scene);

  // Bytes the host wrote to the receiver, in order.
  void Receive(std::span<const std::uint8_t> bytes);

  // Brings the PPS and the ring to tick count `ticks`.
  void Advance(std::uint64_t ticks);

  // The PPS tick count, ring state and ring, and the discipline's status bit
  // and DAC value. The ring refers to this object until it changes.
  void Fill(AuxFields& fields) const;

  // The settings of the last CFG-NAV5 the receiver took (its defaults before).
  const std::array<std::uint8_t, kNav5PayloadBytes>& Nav5Settings() const { return nav5_; }
  // UBX messages received whole with a good checksum.
  int UbxMessagesReceived() const { return ubxReceived_; }

 private:
  void TakeMessages();
  void Answer(std::uint8_t cls, std::uint8_t id, std::span<const std::uint8_t> payload);
  void QueueReply(std::uint8_t cls, std::uint8_t id, std::span<const std::uint8_t> payload);
  void WriteBurst(const std::string& bytes);

  GpsScene scene_;
  std::int64_t edge_ = -1;  // index of the last PPS edge reached
  std::array<std::uint32_t, kNmeaRingWords> ring_{};
  std::uint32_t readIndex_ = 0;
  std::uint32_t writeIndex_ = 0;
  std::vector<std::uint8_t> received_;  // bytes not yet part of a whole message
  std::string replies_;                 // UBX output waiting for the next edge
  std::array<std::uint8_t, kNav5PayloadBytes> nav5_{};
  int ubxReceived_ = 0;
};

// The 8-bit Fletcher checksum of UBX over `bytes` (class through payload).
std::array<std::uint8_t, 2> UbxChecksum(std::span<const std::uint8_t> bytes);

// A whole UBX frame: sync bytes, class, id, length, payload, checksum.
std::vector<std::uint8_t> UbxFrame(std::uint8_t cls, std::uint8_t id,
                                   std::span<const std::uint8_t> payload);

}  // namespace sim::yq
