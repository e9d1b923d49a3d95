#pragma once

// One of a device's two sample rings (client samples, processed samples).
// The client thread reserves blocks that never wrap; the transmit thread
// releases them once sent. The free count has one writer for each
// direction; a reservation short of room waits for a release, or until an
// abort from another thread interrupts the ring.
//
// Not an SpscBlockRing: blocks have any length and never wrap (the tail is
// abandoned instead of mirrored), the producer waits for room rather than
// being refused (no client sample is dropped), and the consumer learns each
// block from its queue entry, not from a read position in the ring.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "dsp/types.h"
#include "dsp/vector.h"

namespace qra {

class SampleRing {
 public:
  static constexpr int kCapacity = 0xA00000;  // complex samples

  // The storage's pages are mapped here, at open, rather than by the first
  // stream's pass, which would fault them in one by one.
  SampleRing();

  struct Block {
    Cplx32f* start;
    int release;  // slots to give back: the block plus any tail abandoned for it
  };

  // n must be at most kCapacity. Blocks while the ring lacks room; nothing
  // is reserved when Interrupt ends the wait (nullopt), or came before it.
  std::optional<Block> Reserve(int n);
  void Release(int slots);
  int FreeCount() const { return free_.load(); }

  // Any thread: ends a reservation's wait, and refuses reservations until
  // Resume.
  void Interrupt();
  void Resume();
  // Empties the ring. Only when no block is out: each one reserved has been
  // released, or was never queued (the one a submission held when it was
  // interrupted).
  void Reset();

 private:
  std::atomic<int> free_{kCapacity};
  std::atomic<int> writeIndex_{0};
  std::mutex mutex_;  // for waiting on room, and guards interrupted_
  std::condition_variable released_;
  bool interrupted_ = false;
  DSP::Vector<Cplx32f> storage_;
};

}  // namespace qra
