/*
 * Models the receiver as two paths that meet at the PPS edge. Host bytes collect in received_,
 * where whole UBX frames are cut out, checked and answered into replies_. When Advance reaches a
 * new edge, it writes that second's sentences and the waiting replies into the ring as one burst.
 * Fill only reports the state Advance left, so Advance has to run first for the fields to match
 * the clock.
 */
#include "sim/yq/gps_receiver.h"

#include <algorithm>

#include "sim/common/nmea_sentences.h"

namespace sim::yq {
namespace {

constexpr std::uint8_t kSync1 = 0xB5;
constexpr std::uint8_t kSync2 = 0x62;
constexpr std::size_t kFrameOverhead = 8;  // sync, class, id, length, checksum

constexpr std::uint8_t kClassCfg = 0x06;
constexpr std::uint8_t kIdNav5 = 0x24;
constexpr std::uint8_t kClassAck = 0x05;
constexpr std::uint8_t kIdAckAck = 0x01;

// A receiver's factory navigation settings: all parameters applied, portable
// platform (model 0), automatic 2D/3D fix, 5 degree elevation mask, DOP and
// accuracy limits 25.0 / 25.0 / 100 m / 300 m, 60 s DGNSS time-out.
constexpr std::array<std::uint8_t, kNav5PayloadBytes> kDefaultNav5 = {
    0xFF, 0xFF, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00,
    0x05, 0x00, 0xFA, 0x00, 0xFA, 0x00, 0x64, 0x00, 0x2C, 0x01, 0x00, 0x3C,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// A burst never fills the ring: equal indices mean an empty one.
constexpr std::size_t kMaxBurstWords = kNmeaRingWords - 1;

}  // namespace

// Both sums wrap at 256, and b adds up the running values of a, which makes it depend on byte
// order. The poll body 06 24 00 00 gives a = 2A and b = 84.
std::array<std::uint8_t, 2> UbxChecksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (std::uint8_t byte : bytes) {
    a = static_cast<std::uint8_t>(a + byte);
    b = static_cast<std::uint8_t>(b + a);
  }
  return {a, b};
}

std::vector<std::uint8_t> UbxFrame(std::uint8_t cls, std::uint8_t id,
                                   std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> frame = {kSync1, kSync2, cls, id, static_cast<std::uint8_t>(payload.size()),
                                     static_cast<std::uint8_t>(payload.size() >> 8)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The sum starts at the class byte, after the two sync bytes.
  const auto checksum = UbxChecksum(std::span(frame).subspan(2));
  frame.insert(frame.end(), checksum.begin(), checksum.end());
  return frame;
}

GpsReceiver::GpsReceiver() : nav5_(kDefaultNav5) {}

// The count of UBX messages is not reset; it runs on across scenes.
void GpsReceiver::SetScene(const GpsScene& scene) {
  scene_ = scene;
  edge_ = -1;
  ring_.fill(0);
  readIndex_ = writeIndex_ = 0;
  received_.clear();
  replies_.clear();
  nav5_ = kDefaultNav5;
}

void GpsReceiver::Receive(std::span<const std::uint8_t> bytes) {
  if (!scene_.present) return;
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  TakeMessages();
}

void GpsReceiver::TakeMessages() {
  std::size_t at = 0;
  while (true) {
    // Bytes before a frame's sync (the padding of the host's write words) are
    // not a message.
    while (at + 1 < received_.size() && !(received_[at] == kSync1 && received_[at + 1] == kSync2)) ++at;
    // The length field ends at byte 6 of a frame. What is here so far stays in received_ for the
    // next call, so a frame may arrive in pieces.
    if (at + 6 > received_.size()) break;
    const std::size_t length = received_[at + 4] | static_cast<std::size_t>(received_[at + 5]) << 8;
    if (at + kFrameOverhead + length > received_.size()) break;
    // Class, id, two length bytes and the payload; the checksum pair follows at 6 + length.
    const std::span<const std::uint8_t> body(received_.data() + at + 2, 4 + length);
    const auto checksum = UbxChecksum(body);
    if (checksum[0] == received_[at + 6 + length] && checksum[1] == received_[at + 7 + length]) {
      ++ubxReceived_;
      Answer(body[0], body[1], body.subspan(4));
      at += kFrameOverhead + length;
    } else {
      // One byte only, not a frame's length: the length may itself be damaged, and a good frame
      // may start inside the span it claims.
      ++at;  // look for the next sync
    }
  }
  // Erased only after the loop, because the spans passed to Answer point into this buffer.
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(std::min(at, received_.size())));
}

// A CFG-NAV5 of any size other than 0 or 36 bytes, like any other message, gets no reply.
void GpsReceiver::Answer(std::uint8_t cls, std::uint8_t id, std::span<const std::uint8_t> payload) {
  if (cls != kClassCfg || id != kIdNav5) return;
  if (payload.empty()) {
    QueueReply(kClassCfg, kIdNav5, nav5_);
  } else if (payload.size() == kNav5PayloadBytes) {
    std::copy(payload.begin(), payload.end(), nav5_.begin());
    const std::uint8_t acknowledged[] = {kClassCfg, kIdNav5};
    QueueReply(kClassAck, kIdAckAck, acknowledged);
  }
}

void GpsReceiver::QueueReply(std::uint8_t cls, std::uint8_t id, std::span<const std::uint8_t> payload) {
  const std::vector<std::uint8_t> frame = UbxFrame(cls, id, payload);
  replies_.append(frame.begin(), frame.end());
}

void GpsReceiver::Advance(std::uint64_t ticks) {
  if (!scene_.present) return;
  const auto edge = static_cast<std::int64_t>(ticks / kTicksPerSecond);
  // edge_ starts at -1, so tick 0 already counts as edge 0. A jump over several seconds produces a
  // burst for the last edge only.
  if (edge <= edge_) return;
  edge_ = edge;
  const sim::GpsFix fix{scene_.fix, scene_.latitudeDeg, scene_.longitudeDeg, scene_.altitudeM};
  // Edge 3, at tick 368640000, reports second utcAtTickZero + 2, the one that just ended.
  WriteBurst(sim::NmeaSentences(fix, scene_.utcAtTickZero + edge - 1) + replies_);
  replies_.clear();
}

// Replaces the previous burst by moving the read index up to the write index. 150 bytes take 38
// words, the last padded with two zero bytes; starting at index 500, the write index wraps to 26.
// Output beyond 511 words is cut off.
void GpsReceiver::WriteBurst(const std::string& bytes) {
  const std::size_t words = std::min((bytes.size() + 3) / 4, kMaxBurstWords);
  readIndex_ = writeIndex_;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4 && 4 * w + b < bytes.size(); ++b) {
      // The inner cast keeps a byte of 0x80 or more, common in UBX replies, from sign-extending
      // over its neighbours.
      word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[4 * w + b])) << (8 * b);
    }
    ring_[(readIndex_ + w) % kNmeaRingWords] = word;
  }
  writeIndex_ = static_cast<std::uint32_t>((readIndex_ + words) % kNmeaRingWords);
}

void GpsReceiver::Fill(AuxFields& fields) const {
  fields.nmeaRing = ring_;
  if (!scene_.present || edge_ < 0) return;
  fields.ppsTicks = static_cast<std::uint64_t>(edge_) * kTicksPerSecond;
  fields.ppsSequence = static_cast<std::uint32_t>(edge_ % 4);
  fields.ringReadIndex = readIndex_;
  fields.ringWriteIndex = writeIndex_;
  if (scene_.disciplined) {
    fields.statusWord |= kStatusGpsDisciplined;
    // Replaces the DAC value the caller has put in, so the caller must set its own before calling
    // Fill.
    fields.timebaseDac = scene_.disciplinedDac;
  }
}

}  // namespace sim::yq
