#pragma once

// FetchFromIQRing: the fetch of the zr and yq I/Q streaming engines. It fills
// a client's buffer from the engine's IQCircularBuffer, waiting for the
// producer as long as samples are missing, and collects the trigger
// positions inside the delivered samples and the time of the first one.
//
// Waits are bounded: the fetch wakes at least every kIQFetchWaitSlice to look
// at the transport's status, which the transport sets within its transfer
// time-out when the unit stops answering, and at the engine's running flag.
//
// Threading: the client's thread; the producer posts `ready` after every
// block it appends.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <semaphore>

#include "dsp/types.h"
#include "instrument/rings/iq_gap_marks.h"
#include "instrument/rings/iq_trigger_sentinel.h"

namespace instrument {

inline constexpr std::chrono::milliseconds kIQFetchWaitSlice{50};

struct IQFetch {
  void* data = nullptr;  // count samples of `type`
  int count = 0;
  int type = IQGapMarks::kComplex32f;
  float scale = 1.0f;          // multiplies 32-bit float output
  double* triggers = nullptr;  // triggerCount entries (none when null)
  int triggerCount = 0;
  int64_t time = 0;            // out: ns since 1970 of the first sample delivered
  int delivered = 0;           // out: samples delivered
};

// How a ring serves the fetch: its fetch record and one read into it. The zr
// and yq ring is below; another library's ring specialises this for its own
// (its sample types, trigger positions, time and loss reporting).
//   using Fetch = ...;  // data, count, triggers, triggerCount, delivered
//   static bool Empty(Ring&);
//   // Reads up to `want` samples to sample `done` of the fetch and the
//   // triggers among them to slot `slot` (room: `room`); first: the first read.
//   static void Read(Ring&, Fetch&, int done, int want, int slot, int room, int& got, int& found);
//   static void FillUnusedTriggers(Fetch&, int from, int room);
template <typename Ring>
struct IQRingFetchPolicy;

template <>
struct IQRingFetchPolicy<IQCircularBuffer<IQGapMarks>> {
  using Fetch = IQFetch;
  static bool Empty(IQCircularBuffer<IQGapMarks>& ring) { return ring.SamplesInBuffer() == 0; }
  static void Read(IQCircularBuffer<IQGapMarks>& ring, IQFetch& fetch, int done, int want, int slot, int room, int& got,
                   int& found) {
    const size_t bytesPerSample =
        fetch.type == IQGapMarks::kComplex16s ? sizeof(Cplx16s) : sizeof(Cplx32f);
    int64_t time = 0;
    ring.Read(static_cast<uint8_t*>(fetch.data) + static_cast<size_t>(done) * bytesPerSample, want, got,
              room > 0 ? fetch.triggers + slot : nullptr, room, found, time, fetch.type, fetch.scale);
    if (done == 0) fetch.time = time;
  }
  static void FillUnusedTriggers(IQFetch& fetch, int from, int room) {
    const double sentinel = IQTriggerSentinel();
    for (int k = from; k < room; ++k) fetch.triggers[k] = sentinel;
  }
};

// Returns 0 once `count` samples were delivered or the engine stopped running;
// the transport's nonzero status as soon as it has one (the outputs then hold
// what was delivered so far). Trigger positions count from the first sample
// delivered; entries no trigger fills get the process's trigger sentinel.
// `ready` is any semaphore with try_acquire_for.
template <typename Ring, typename Ready, typename TransferStatus>
int FetchFromIQRing(Ring& ring, Ready& ready, const std::atomic<bool>& running, TransferStatus transferStatus,
                    typename IQRingFetchPolicy<Ring>::Fetch& fetch) {
  using Policy = IQRingFetchPolicy<Ring>;
  const int triggerCapacity = fetch.triggers != nullptr && fetch.triggerCount > 0 ? fetch.triggerCount : 0;
  int remaining = fetch.count;
  int done = 0;
  int triggersDone = 0;
  while (running.load(std::memory_order_acquire) && remaining > 0) {
    const int status = transferStatus();
    if (status != 0) return status;
    if (Policy::Empty(ring)) {
      (void)ready.try_acquire_for(kIQFetchWaitSlice);
      continue;
    }
    int got = 0;
    int found = 0;
    Policy::Read(ring, fetch, done, remaining, triggersDone, triggerCapacity - triggersDone, got, found);
    // Positions within the whole delivered run.
    for (int k = 0; k < found; ++k) fetch.triggers[triggersDone + k] += done;
    remaining -= got;
    done += got;
    triggersDone += found;
    fetch.delivered = done;
  }
  Policy::FillUnusedTriggers(fetch, triggersDone, triggerCapacity);
  return 0;
}

}  // namespace instrument
