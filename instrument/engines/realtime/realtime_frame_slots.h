#pragma once

// The ring of finished frames between a real-time engine's accumulation
// thread and the caller. Each slot is written and copied out under its own
// mutex, so a reader that falls a whole ring behind gets a newer frame, never
// one half rewritten; the count of completed frames (under framesMutex_)
// tells the reader when the frame it wants is there. A reader more than
// kSlots - 1 frames behind skips to the oldest frame kept, leaving out the
// slot being written, so frame numbers never repeat or go backwards.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "instrument/base/system_time.h"
#include "instrument/engines/realtime/realtime_slot.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace instrument {

template <int kSlots>
class RealTimeFrameSlots {
 public:
  enum class Wait { kReady, kStopped, kTimedOut };

  void Allocate(int tracePoints, int cells) {
    for (RealTimeSlot& slot : slots_) slot.Allocate(tracePoints, cells);
  }

  // Accumulation thread: finishes `builder`'s frame into the next slot, the
  // images carried on from the previous one, numbers and stamps it, and
  // wakes the reader.
  void Publish(RealTimeFrameBuilder& builder) {
    RealTimeSlot& out = slots_[write_];
    const RealTimeSlot& previous = slots_[write_ == 0 ? kSlots - 1 : write_ - 1];
    {
      std::lock_guard lock(out.mutex);
      builder.Finish({out.minTrace.data(), out.maxTrace.data(), out.density.data(), out.persistence.data()},
                     {previous.density.data(), previous.persistence.data()});
      out.frameNumber = frameCounter_++;
      out.time = static_cast<int64_t>(GetEpochNanos());
    }
    {
      std::lock_guard lock(framesMutex_);
      ++completed_;
    }
    framesDone_.notify_all();
    write_ = write_ + 1 == kSlots ? 0 : write_ + 1;
  }

  // Clears `running` under the lock, so that a reader between its check and
  // its wait still wakes, and wakes every reader.
  void Stop(std::atomic<bool>& running) {
    {
      std::lock_guard lock(framesMutex_);
      running.store(false, std::memory_order_release);
    }
    framesDone_.notify_all();
  }

  // Reader: waits up to `timeoutMs` for a frame not read yet.
  Wait WaitForFrame(const std::atomic<bool>& running, int timeoutMs) {
    std::unique_lock lock(framesMutex_);
    const bool ready = framesDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      return completed_ > read_ || !running.load(std::memory_order_acquire);
    });
    if (!running.load(std::memory_order_acquire)) return Wait::kStopped;
    if (!ready) return Wait::kTimedOut;
    read_ = std::max(read_, completed_ - (kSlots - 1));
    return Wait::kReady;
  }

  // Reader, after kReady: `copy(slot)` under the slot's lock, then moves on.
  template <typename Copy>
  void ReadFrame(Copy&& copy) {
    RealTimeSlot& slot = slots_[read_ % kSlots];
    {
      std::lock_guard lock(slot.mutex);
      copy(static_cast<const RealTimeSlot&>(slot));
    }
    ++read_;
  }

  int64_t Completed() {
    std::lock_guard lock(framesMutex_);
    return completed_;
  }

 private:
  std::array<RealTimeSlot, kSlots> slots_;
  int write_ = 0;             // accumulation thread
  int32_t frameCounter_ = 0;  // accumulation thread
  std::mutex framesMutex_;
  std::condition_variable framesDone_;
  int64_t completed_ = 0;  // guarded by framesMutex_
  int64_t read_ = 0;       // reader's
};

}  // namespace instrument
