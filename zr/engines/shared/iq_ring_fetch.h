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
#include "zr/core/shared/iq_circular_buffer.h"
#include "zr/core/shared/iq_trigger_sentinel.h"

inline constexpr std::chrono::milliseconds kIQFetchWaitSlice{50};

struct IQFetch {
  void* data = nullptr;  // count samples of `type`
  int count = 0;
  int type = IQCircularBuffer::kComplex32f;
  double* triggers = nullptr;  // triggerCount entries (none when null)
  int triggerCount = 0;
  int64_t time = 0;            // out: ns since 1970 of the first sample delivered
  int delivered = 0;           // out: samples delivered
};

// Returns 0 once `count` samples were delivered or the engine stopped running;
// the transport's nonzero status as soon as it has one (the outputs then hold
// what was delivered so far). Trigger positions count from the first sample
// delivered; entries no trigger fills get the process's trigger sentinel.
template <typename TransferStatus>
int FetchFromIQRing(IQCircularBuffer& ring, std::counting_semaphore<>& ready, const std::atomic<bool>& running,
                    TransferStatus transferStatus, IQFetch& fetch) {
  const size_t bytesPerSample =
      fetch.type == IQCircularBuffer::kComplex16s ? sizeof(Cplx16s) : sizeof(Cplx32f);
  auto* data = static_cast<uint8_t*>(fetch.data);
  const int triggerCapacity = fetch.triggers != nullptr && fetch.triggerCount > 0 ? fetch.triggerCount : 0;
  int remaining = fetch.count;
  int done = 0;
  int triggersDone = 0;
  while (running.load(std::memory_order_acquire) && remaining > 0) {
    const int status = transferStatus();
    if (status != 0) return status;
    if (ring.SamplesInBuffer() == 0) {
      (void)ready.try_acquire_for(kIQFetchWaitSlice);
      continue;
    }
    int got = 0;
    int found = 0;
    int64_t time = 0;
    ring.Read(data + static_cast<size_t>(done) * bytesPerSample, remaining, got,
              triggerCapacity > 0 ? fetch.triggers + triggersDone : nullptr, triggerCapacity - triggersDone, found,
              time, fetch.type);
    // Positions within the whole delivered run.
    for (int k = 0; k < found; ++k) fetch.triggers[triggersDone + k] += done;
    if (done == 0) fetch.time = time;
    remaining -= got;
    done += got;
    triggersDone += found;
    fetch.delivered = done;
  }
  const double sentinel = IQTriggerSentinel();
  for (int k = triggersDone; k < triggerCapacity; ++k) fetch.triggers[k] = sentinel;
  return 0;
}
