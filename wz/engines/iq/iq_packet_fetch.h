#pragma once

// How the wz ring serves the shared I/Q fetch loop (FetchFromIQRing): packet
// triggers are int sample indices, the time is whole seconds and
// nanoseconds, and a read that delivers a sample after a gap marks the
// packet's loss.

#include <cstdint>

#include "instrument/rings/iq_read_point_marks.h"
#include "instrument/engines/iq/iq_ring_fetch.h"
#include "wz/core/model/sampling.h"

namespace wz {

struct IQPacketFetch {
  void* data = nullptr;  // count samples of `type`
  int count = 0;
  int type = instrument::IQReadPointMarks::kComplex32f;
  int32_t* triggers = nullptr;  // triggerCount slots (none when null)
  int triggerCount = 0;
  int32_t triggerSentinel = 0;  // for the slots no trigger fills
  int decimationExponent = 0;
  double sampleRate = kSampleRate;
  int sec = 0;                  // out: time of the first sample delivered
  int nsec = 0;
  bool loss = false;            // out: a gap lies before a delivered sample
  int delivered = 0;            // out
};

}  // namespace wz

template <>
struct instrument::IQRingFetchPolicy<instrument::IQCircularBuffer<instrument::IQReadPointMarks>> {
  using Fetch = wz::IQPacketFetch;
  using Ring = instrument::IQCircularBuffer<instrument::IQReadPointMarks>;
  static bool Empty(Ring& ring) { return ring.SamplesInBuffer() == 0; }
  static void Read(Ring& ring, Fetch& fetch, int done, int want, int slot, int room, int& got, int& found) {
    const size_t bytesPerSample = fetch.type == instrument::IQReadPointMarks::kComplex16s ? 4 : 8;
    int sec = fetch.sec;
    int nsec = fetch.nsec;
    bool loss = false;
    ring.Read(static_cast<uint8_t*>(fetch.data) + static_cast<size_t>(done) * bytesPerSample, want, got,
              room > 0 ? fetch.triggers + slot : nullptr, room, found, fetch.decimationExponent, fetch.sampleRate,
              sec, nsec, fetch.type, loss);
    if (done == 0) {
      fetch.sec = sec;
      fetch.nsec = nsec;
    }
    fetch.loss = fetch.loss || loss;
  }
  static void FillUnusedTriggers(Fetch& fetch, int from, int room) {
    for (int k = from; k < room; ++k) fetch.triggers[k] = fetch.triggerSentinel;
  }
};
