#pragma once

// SweepState: one sweep of a streaming sweep engine, from StartSweep to
// FinishSweep: each of the zr engines' 16 queue positions, the yq engine's
// one sweep. A position cycles idle -> active (started) ->
// done (every step processed and its aux block handled) -> idle (finished).
// Its traces are kept for the position's later sweeps.
//
// Threading: active, claimed and remaining are atomic. The rest of the
// outcome (done, time stamp, warning flags) is written by the engine's threads
// under `lock` and read by the caller after WaitDone, so FinishSweep always
// reports the time and flags of the sweep it waited for. Abandon may come
// from any thread, while the caller waits.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dsp/vector.h"

namespace instrument {

inline constexpr int kSweepQueuePositions = 16;

// Warning flags of one sweep, from its aux block and its transfers.
struct SweepFlags {
  bool uncal = false;        // the unit or a transfer reported lost data
  bool adcOverflow = false;  // the input overloaded the converter
  bool cpuExceeded = false;  // the transfer thread had to wait for the work threads
};

class SweepState {
 public:
  std::atomic<bool> active{false};
  std::atomic<uint32_t> claimed{0};    // steps handed to work threads (fast: result blocks received)
  std::atomic<uint32_t> remaining{0};  // steps not yet processed
  DSP::Vector<float> minTrace;
  DSP::Vector<float> maxTrace;

  // Caller, before the sweep is queued: `steps` steps to process, nothing
  // handled yet, no flags.
  void Begin(uint32_t steps) {
    std::lock_guard guard(lock_);
    remaining.store(steps);
    claimed.store(0);
    stepsDone_ = false;
    auxDone_ = false;
    done_ = false;
    flags_ = {};
    time_ = 0;
    active.store(true);
  }

  // Both traces hold `floats` values (allocated on the first sweep that needs
  // them); false when they cannot be allocated.
  bool EnsureTraces(int64_t floats) {
    if (maxTrace.capacity == floats && minTrace.capacity == floats) return true;
    maxTrace.resize(floats);
    minTrace.resize(floats);
    return maxTrace.capacity == floats && minTrace.capacity == floats;
  }

  // Engine threads: the sweep's last step is in the traces.
  void MarkStepsDone() {
    std::unique_lock guard(lock_);
    stepsDone_ = true;
    CompleteIfReady(guard);
  }

  // Engine threads: the sweep's aux block was handled; its time stamp (ns
  // since 1970) and flags. cpuExceeded is kept from MarkCpuExceeded.
  void MarkAuxHandled(int64_t time, bool uncal, bool adcOverflow) {
    std::unique_lock guard(lock_);
    time_ = time;
    flags_.uncal = uncal;
    flags_.adcOverflow = adcOverflow;
    auxDone_ = true;
    CompleteIfReady(guard);
  }

  void MarkCpuExceeded() {
    std::lock_guard guard(lock_);
    flags_.cpuExceeded = true;
  }

  void MarkUncal() {
    std::lock_guard guard(lock_);
    flags_.uncal = true;
  }

  // Caller: blocks until the sweep is complete (true) or the position has
  // been abandoned (false). Every transfer the sweep needs ends within the
  // transport's time-out, so this wait ends too, as long as the engine's
  // threads run; an engine that stops them under a waiting caller abandons
  // the position.
  bool WaitDone() {
    std::unique_lock guard(lock_);
    doneSignal_.wait(guard, [this] { return done_ || abandoned_; });
    return !abandoned_;
  }

  // Any thread: the engine stopped, so the sweep will never complete. Ends a
  // WaitDone under way and every later one; the position is never used again.
  void Abandon() {
    {
      std::lock_guard guard(lock_);
      abandoned_ = true;
    }
    doneSignal_.notify_all();
  }

  // After WaitDone.
  SweepFlags Flags() const {
    std::lock_guard guard(lock_);
    return flags_;
  }
  int64_t Time() const {
    std::lock_guard guard(lock_);
    return time_;
  }

  // Caller: the position becomes idle.
  void Finish() {
    claimed.store(0);
    active.store(false);
  }

 private:
  // Notifies after unlocking, so that the caller does not wake into the
  // held lock and sleep once more.
  void CompleteIfReady(std::unique_lock<std::mutex>& guard) {
    if (!stepsDone_ || !auxDone_ || done_) return;
    done_ = true;
    guard.unlock();
    doneSignal_.notify_all();
  }

  mutable std::mutex lock_;
  std::condition_variable doneSignal_;
  bool stepsDone_ = false;  // guarded by lock_
  bool auxDone_ = false;
  bool done_ = false;
  bool abandoned_ = false;  // kept through Begin: an abandoned engine takes no more sweeps
  SweepFlags flags_;
  int64_t time_ = 0;
};

using SweepStates = std::array<SweepState, kSweepQueuePositions>;

}  // namespace instrument
