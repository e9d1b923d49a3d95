/*
 * Cuts a byte stream into numbered datagrams and hands each one to the wire callback, or mistreats
 * it when a fault is armed for it. Send queues the bytes and passes whole payloads to Emit, which
 * adds the header and looks up faults by ordinal. Ordinal and 16-bit counter advance together, and
 * DiscardPending sets neither back.
 */
#include "sim/zr/udp_datagram_sender.h"

#include <algorithm>
#include <utility>

#include "platform/assert/always_assert.h"

namespace sim::zr {
namespace {
constexpr const char* kDatagramSenderSource = "sim_zr_udp_datagram_sender";
}

DatagramSender::DatagramSender(std::uint16_t firstCounter, Wire wire)
    : wire_(std::move(wire)), counter_(firstCounter) {}

// Faults are keyed by absolute ordinal: with 5 datagrams framed, after = 2 stores ordinal 7. A
// second fault for the same ordinal replaces the first.
void DatagramSender::InjectFault(DatagramFault fault, int after) {
  ALWAYS_ASSERT(kDatagramSenderSource, after >= 0);
  faults_[framed_ + static_cast<std::uint64_t>(after)] = fault;
}

void DatagramSender::Send(std::span<const std::uint8_t> stream, std::size_t payloadBytes) {
  // With a size of 0 the loop below would never end, as sent would not advance.
  ALWAYS_ASSERT(kDatagramSenderSource, payloadBytes > 0);
  pending_.insert(pending_.end(), stream.begin(), stream.end());
  std::size_t sent = 0;
  for (; pending_.size() - sent >= payloadBytes; sent += payloadBytes) {
    Emit(std::span(pending_).subspan(sent, payloadBytes));
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void DatagramSender::DiscardPending() {
  pending_.clear();
  heldBack_.clear();
}

void DatagramSender::Emit(std::span<const std::uint8_t> payload) {
  datagram_.assign(kDatagramHeaderBytes, 0);
  datagram_[0] = static_cast<std::uint8_t>(counter_);
  datagram_[1] = static_cast<std::uint8_t>(counter_ >> 8);
  datagram_.insert(datagram_.end(), payload.begin(), payload.end());
  ++counter_;

  // extract removes the entry, so a fault strikes once.
  const auto fault = faults_.extract(framed_++);
  // A held datagram goes out after this one even if this one is dropped.
  const bool swapWithHeld = !heldBack_.empty();
  if (fault.empty()) {
    wire_(datagram_);
  } else {
    switch (fault.mapped()) {
      case DatagramFault::kDrop:
        break;
      case DatagramFault::kDuplicate:
        wire_(datagram_);
        wire_(datagram_);
        break;
      case DatagramFault::kSwapWithNext:
        ALWAYS_ASSERT(kDatagramSenderSource, !swapWithHeld);  // one swap at a time
        heldBack_ = std::move(datagram_);
        datagram_.clear();
        return;
      case DatagramFault::kTruncate:
        wire_(std::span(datagram_).first(kDatagramHeaderBytes + payload.size() / 2));
        break;
    }
  }
  if (swapWithHeld) {
    wire_(heldBack_);
    heldBack_.clear();
  }
}

}  // namespace sim::zr
