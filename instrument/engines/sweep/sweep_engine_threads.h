#pragma once

// SweepEngineThreads: the threads and step buffers of a streaming sweep
// engine (the zr sweep controller, the yq sweep engine): one transfer thread
// running the engine's SweepTransferLoop, two work threads that claim whole
// steps, the sample ring between them and one Worker (processor and scratch)
// per work thread.
//
// The hand-over: the transfer thread converts samples into the ring and
// reports them (AddAvailable); a work thread blocks in Claim until a whole
// step's units are there or the engine stops. An engine that takes each step
// piece by piece as it arrives (the yq sweep engine, whose steps may be
// seconds long) counts units in arrival order instead: its work threads
// wait in WaitArrivedBeyond for the units after the ones they have. The claim lock also guards
// what the engine keeps beside the count (the zr controller's queue of
// started positions): Claim and Locked run the engine's code under it.
//
// Stop order: the transfer thread first, since it may be waiting for ring
// space that only the work threads free; then the running flag is cleared
// and the work threads are woken and joined.
//
// Threading: Allocate, Start and Stop run on the engine's owning thread
// (Start once, Stop any number of times); AddAvailable on the transfer
// thread; Claim on the work threads; Locked on any.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "instrument/base/thread_priority.h"
#include "instrument/rings/sweep_sample_ring.h"

template <typename Worker>
class SweepEngineThreads {
 public:
  static constexpr int kWorkThreads = 2;

  struct Names {
    const char* transfer;  // time-critical
    const char* work;
  };

  SweepEngineThreads() = default;
  SweepEngineThreads(const SweepEngineThreads&) = delete;
  SweepEngineThreads& operator=(const SweepEngineThreads&) = delete;
  // The owner stops the threads before what they use goes (its destructor
  // calls Stop): a joinable thread left here would terminate the program.
  ~SweepEngineThreads() = default;

  // The ring for steps of `stepSamples` samples and one Worker a work thread
  // from `makeWorker()` (a std::unique_ptr<Worker>). False when the ring
  // cannot be had; the workers' constructors may throw std::bad_alloc.
  template <typename MakeWorker>
  bool Allocate(int64_t stepSamples, int64_t stepCount, MakeWorker makeWorker) {
    return AllocateRing(SweepSampleRing::SizeFor(stepSamples, stepCount), stepSamples, makeWorker);
  }
  // The same with a ring of `ringSamples` samples in units of `unitSamples`.
  template <typename MakeWorker>
  bool AllocateRing(int64_t ringSamples, int64_t unitSamples, MakeWorker makeWorker) {
    if (!ring_.Allocate(ringSamples, unitSamples)) return false;
    for (auto& worker : workers_) worker = makeWorker();
    return true;
  }

  // Starts the transfer thread on loop.Run() and the work threads on
  // work(index). Throws std::system_error when a thread cannot be started,
  // after stopping those that were.
  template <typename Loop, typename Work>
  void Start(Loop& loop, Work work, const Names& names) {
    {
      std::lock_guard lock(claimLock_);
      running_ = true;
    }
    try {
      for (int i = 0; i < kWorkThreads; ++i) {
        workThreads_[static_cast<size_t>(i)] = std::thread([work, i] { work(i); });
        SetThreadName(workThreads_[static_cast<size_t>(i)], names.work);
      }
      transferThread_ = std::thread([&loop] { loop.Run(); });
      SetThreadName(transferThread_, names.transfer);
      SetThreadPriorityTimeCritical(transferThread_);
    } catch (...) {
      Stop(loop);
      throw;
    }
  }

  template <typename Loop>
  void Stop(Loop& loop) {
    loop.RequestStop();
    if (transferThread_.joinable()) transferThread_.join();
    {
      std::lock_guard lock(claimLock_);
      running_ = false;
    }
    workReady_.notify_all();
    for (std::thread& thread : workThreads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // Transfer thread: `units` more converted units wait in the ring.
  void AddAvailable(int64_t units) {
    {
      std::lock_guard lock(claimLock_);
      available_ += units;
      arrived_ += units;
    }
    workReady_.notify_all();
  }

  // Work thread: blocks until more than `units` units have arrived since the
  // threads started, or the engine stops. The units arrived in all, or -1
  // once the engine stops.
  int64_t WaitArrivedBeyond(int64_t units) {
    std::unique_lock lock(claimLock_);
    workReady_.wait(lock, [&] { return !running_ || arrived_ > units; });
    return running_ ? arrived_ : -1;
  }

  // Work thread: blocks until `units` units are available, takes them and
  // runs onClaim() under the claim lock; false (nothing taken) once the
  // engine stops.
  template <typename OnClaim>
  bool Claim(int64_t units, OnClaim onClaim) {
    std::unique_lock lock(claimLock_);
    workReady_.wait(lock, [&] { return !running_ || available_ >= units; });
    if (!running_) return false;
    available_ -= units;
    onClaim();
    return true;
  }

  // Runs f() under the claim lock.
  template <typename F>
  void Locked(F f) {
    std::lock_guard lock(claimLock_);
    f();
  }

  SweepSampleRing& Ring() { return ring_; }
  Worker& WorkerAt(int index) { return *workers_[static_cast<size_t>(index)]; }

 private:
  SweepSampleRing ring_;
  std::array<std::unique_ptr<Worker>, kWorkThreads> workers_;

  std::mutex claimLock_;
  std::condition_variable workReady_;
  bool running_ = false;   // guarded by claimLock_
  int64_t available_ = 0;  // guarded by claimLock_: units converted, not yet claimed
  int64_t arrived_ = 0;    // guarded by claimLock_: units converted in all

  std::thread transferThread_;
  std::array<std::thread, kWorkThreads> workThreads_;
};
