/*
 * Cycles one fetch packet through the transfer slots, with a single index marking the oldest fetch
 * in flight. Start comes first, then Finish and Repost alternate, and Drain ends the run.
 */
#include "zr/engines/realtime/realtime_fetch_ring.h"

#include "platform/assert/always_assert.h"

RealTimeFetchRing::RealTimeFetchRing(DeviceInterface& transport, const CommandList& fetch,
                                     int slots, int bytes)
    : transport_(transport), packet_(fetch.GetCommandPtr(0)), slots_(slots), bytes_(bytes) {
  ALWAYS_ASSERT("realtime_fetch_ring", fetch.GetCommandCount() >= 1 && slots >= 1 &&
                                           slots <= DeviceInterface::kSlotCount);
}

void RealTimeFetchRing::Start() {
  for (int slot = 0; slot < slots_; ++slot) Post(slot);
}

// Both transfers of the slot are collected, but only the data result is returned.
XferResult RealTimeFetchRing::Finish() {
  const XferResult data = transport_.FinishDataXfer(slot_);
  transport_.FinishCommandXfer(slot_);
  return data;
}

void RealTimeFetchRing::Repost() {
  Post(slot_);
  slot_ = slot_ + 1 == slots_ ? 0 : slot_ + 1;
}

// Makes one full lap without posting, so it expects a fetch pending on every slot; call it after
// Repost, not between Finish and Repost.
void RealTimeFetchRing::Drain() {
  for (int i = 0; i < slots_; ++i) {
    Finish();
    slot_ = slot_ + 1 == slots_ ? 0 : slot_ + 1;
  }
}

void RealTimeFetchRing::Post(int slot) {
  // The data transfer first: the unit's answer must find it waiting.
  transport_.BeginDataXfer(slot, bytes_, kTransferTimeoutMs);
  transport_.BeginCommandXfer(slot, packet_);
}
