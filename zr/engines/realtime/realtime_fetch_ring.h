#pragma once

// The fetches a real-time engine's transfer thread keeps in flight: the fetch
// list's one packet posted on transfer slots 0 .. slots-1, each with the data
// transfer its answer fills, then finished and posted again in slot order, so
// that the unit streams without a gap while the host takes the block just
// finished.
//
// One thread (the engine's transfer thread) uses a ring. Every posted fetch is
// answered by the unit, so Drain must collect them all before the engine
// sends its stop words or lets the transport go.

#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"

class RealTimeFetchRing {
 public:
  // A data transfer that the unit leaves unanswered this long (ms) fails;
  // the failure then reaches GetFrame through the transport's status.
  static constexpr int kTransferTimeoutMs = 2000;

  // `transport` and `fetch` (one packet at least) must outlive the ring;
  // `bytes` is the length of one fetch's answer.
  RealTimeFetchRing(DeviceInterface& transport, const CommandList& fetch, int slots, int bytes);
  RealTimeFetchRing(const RealTimeFetchRing&) = delete;
  RealTimeFetchRing& operator=(const RealTimeFetchRing&) = delete;

  // Posts a fetch on every slot.
  void Start();
  // The slot whose fetch Finish waits for next.
  int Current() const { return slot_; }
  // Waits (bounded by the transfer time-out) for the current slot's fetch; its
  // data stay valid until Repost.
  XferResult Finish();
  // Posts the current slot again and moves on to the next.
  void Repost();
  // Collects every fetch still in flight, from the current slot on.
  void Drain();

 private:
  void Post(int slot);

  DeviceInterface& transport_;
  const uint8_t* const packet_;
  const int slots_;
  const int bytes_;
  int slot_ = 0;
};
