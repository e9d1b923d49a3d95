#pragma once

// The fetches a real-time engine's transfer thread keeps in flight: one fetch
// packet posted on transfer slots 0 .. slots-1, each with the data transfer
// its answer fills, then finished and posted again in slot order, so that
// the unit streams without a gap while the host takes the block just
// finished.
//
// Written once for the zr and yq libraries: Transport is either library's
// device interface (BeginDataXfer, BeginCommandXfer, FinishDataXfer,
// FinishCommandXfer, kSlotCount).
//
// One thread (the engine's transfer thread) uses a ring. Every posted fetch is
// answered by the unit, so Drain must collect them all before the engine
// sends its stop words or lets the transport go.
//
// Not an SpscBlockRing: it holds no data and hands nothing between threads;
// it is the order in which one thread reposts its transfer slots.

#include <cstdint>

#include "platform/assert/always_assert.h"
#include "instrument/transport/xfer_result.h"

namespace instrument {

template <typename Transport>
class RealTimeFetchRing {
 public:
  // A data transfer that the unit leaves unanswered this long (ms) fails;
  // the failure then reaches GetFrame through the transport's status.
  static constexpr int kTransferTimeoutMs = 2000;

  // `transport` and `packet` (one command packet) must outlive the ring;
  // `bytes` is the length of one fetch's answer.
  RealTimeFetchRing(Transport& transport, const uint8_t* packet, int slots, int bytes)
      : transport_(transport), packet_(packet), slots_(slots), bytes_(bytes) {
    ALWAYS_ASSERT("realtime_fetch_ring", packet != nullptr && slots >= 1 && slots <= Transport::kSlotCount);
  }
  RealTimeFetchRing(const RealTimeFetchRing&) = delete;
  RealTimeFetchRing& operator=(const RealTimeFetchRing&) = delete;

  // Posts a fetch on every slot.
  void Start() {
    for (int slot = 0; slot < slots_; ++slot) Post(slot);
  }
  // The slot whose fetch Finish waits for next.
  int Current() const { return slot_; }
  // Waits (bounded by the transfer time-out) for the current slot's fetch; its
  // data stay valid until Repost.
  XferResult Finish() {
    const XferResult data = transport_.FinishDataXfer(slot_);
    transport_.FinishCommandXfer(slot_);
    return data;
  }
  // Posts the current slot again and moves on to the next.
  void Repost() {
    Post(slot_);
    slot_ = slot_ + 1 == slots_ ? 0 : slot_ + 1;
  }
  // Collects every fetch still in flight, from the current slot on.
  void Drain() {
    for (int i = 0; i < slots_; ++i) {
      Finish();
      slot_ = slot_ + 1 == slots_ ? 0 : slot_ + 1;
    }
  }

 private:
  void Post(int slot) {
    // The data transfer first: the unit's answer must find it waiting.
    transport_.BeginDataXfer(slot, bytes_, kTransferTimeoutMs);
    transport_.BeginCommandXfer(slot, packet_);
  }

  Transport& transport_;
  const uint8_t* const packet_;
  const int slots_;
  const int bytes_;
  int slot_ = 0;
};

}  // namespace instrument
