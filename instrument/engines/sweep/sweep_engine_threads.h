#pragma once

// SweepEngineThreads: the threads and step buffers of a streaming sweep
// engine (the zr sweep controller, the yq sweep engine): one transfer thread
// running the engine's SweepTransferLoop, two work threads that claim steps
// in order, the sample ring between them and one Worker (processor and
// scratch) per work thread.
//
// The hand-over: the transfer thread copies the unit's 16-bit samples into
// the ring as they came and reports them (AddArrived), counting blocks in arrival order. A work thread
// claims the next step once its first block has arrived (ClaimStep) and takes
// the step in piece by piece as its blocks arrive (Feed: its processor
// converts the counts as it windows them), releasing each block once taken
// in; so a step of any length (a sweep time of seconds)
// passes through a ring of fixed size. The claim lock also guards what the
// engine keeps beside the count (the zr controller's queue of started
// positions): ClaimStep and Locked run the engine's code under it.
//
// Wake-ups: each work thread sleeps on a signal of its own and is woken
// only when what it waits for is there: a feeding thread when a block it
// needs has arrived, and one claiming thread (of any that wait) when the next
// step's first block has; the claimer then wakes the next claimant if the
// step after is there too. Waking both threads at every arrival costs each
// short sweep a futile wake-up and a trip through the scheduler, on cores the
// caller's program shares.
//
// The caller's thread may take steps as well while it waits for a sweep
// (HelpUntil): it claims the next steps, up to the last of its sweep, with
// the Worker of a work thread that waits idle, which sleeps on meanwhile. A
// short sweep then passes from the transfer thread straight to the thread
// that waits for it, without a work thread woken in between: one trip through
// the scheduler less per sweep. The work threads still take every step while
// no caller waits, and two steps at most are processed at once.
//
// Stop order: the transfer thread first, since it may be waiting for ring
// space that only the work threads free; then the running flag is cleared
// and the work threads are woken and joined (a Feed under way returns false).
//
// Threading: AllocateRing, Start and Stop run on the engine's owning thread
// (Start once, Stop any number of times); Stop may also come from another
// thread while the owner waits in HelpUntil or a Feed, to end that wait (an
// abort): the owner's wait then returns as on any stop, and what it feeds
// stays in place until the owner destroys the threads; AddArrived on the transfer thread;
// ClaimStep and Feed on the work threads, each passing the index its work
// function was started with; HelpUntil on the owning thread, never at once
// with Stop, its steps fed with the index kCaller; Locked on any.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "instrument/base/thread_priority.h"
#include "instrument/base/wake_signal.h"
#include "instrument/engines/sweep/sweep_step_processor.h"
#include "instrument/rings/sweep_sample_ring.h"

namespace instrument {

template <typename Worker>
class SweepEngineThreads {
 public:
  static constexpr int kWorkThreads = 2;
  // The index the caller's thread feeds with (HelpUntil).
  static constexpr int kCaller = kWorkThreads;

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

  // A ring of `ringSamples` samples in blocks of `blockSamples` (the
  // engine's data unit) and one Worker a work thread from `makeWorker()` (a
  // std::unique_ptr<Worker>). False when the ring cannot be had; the
  // workers' constructors may throw std::bad_alloc.
  template <typename MakeWorker>
  bool AllocateRing(int64_t ringSamples, int64_t blockSamples, MakeWorker makeWorker) {
    if (!ring_.Allocate(ringSamples, blockSamples)) return false;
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
    for (Waiter& waiter : waiters_) waiter.ready.Notify();
    for (std::thread& thread : workThreads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // Transfer thread: `blocks` more blocks were written into the ring.
  void AddArrived(int64_t blocks) {
    std::unique_lock lock(claimLock_);
    arrived_.store(arrived_.load(std::memory_order_relaxed) + blocks, std::memory_order_release);
    WakeReady(lock);
  }

  // Work thread `worker`: claims the next step, the engine's steps being runs
  // of `stepBlocks` blocks in arrival order (the same for every claim).
  // Blocks until the step's first block has arrived, then runs
  // onClaim(serial) under the claim lock, serial counting the steps claimed
  // since the threads started (the step's blocks are serial x stepBlocks
  // onwards). False (nothing claimed) once the engine stops.
  template <typename OnClaim>
  bool ClaimStep(int worker, int64_t stepBlocks, OnClaim onClaim) {
    std::unique_lock lock(claimLock_);
    stepBlocks_ = stepBlocks;
    Waiter& self = waiters_[static_cast<size_t>(worker)];
    // While the caller has this thread's Worker, the thread sleeps on.
    while (running_ && (lent_[static_cast<size_t>(worker)] || !NextStepArrived())) {
      self.waitsFor = Waiter::kStep;
      Sleep(self, lock);
    }
    self.waitsFor = Waiter::kNothing;
    if (!running_) return false;
    onClaim(nextStep_++);
    WakeReady(lock);
    return true;
  }

  // The caller's thread, before it queues a sweep whose steps end below
  // `endSerial` and then calls HelpUntil: the first of them to arrive is left
  // to the caller, no work thread woken for it. The transfer thread runs at a
  // higher priority and may pre-empt the caller as soon as the sweep is
  // queued; the caller then finds the step still unclaimed once it runs
  // again. A work thread still claims it should another block arrive first.
  void AwaitCaller(int64_t endSerial) {
    std::lock_guard lock(claimLock_);
    Waiter& caller = waiters_[kCaller];
    caller.waitsFor = Waiter::kHelp;
    caller.endSerial = endSerial;
  }

  // The caller's thread: takes steps in order (runs of `stepBlocks` blocks,
  // as ClaimStep) until the step serials below `endSerial` are all claimed,
  // by it or by the work threads. For each one it claims, runs
  // onClaim(serial) under the claim lock, then process(worker, serial) with
  // the Worker of a work thread that waits idle, which must feed the step
  // with Feed(kCaller, ...) and return false when the engine stopped (as Feed
  // does). Blocks until a step's first block has arrived and a Worker is
  // idle, or the steps are all claimed. Returns once they are, or once the
  // engine stops: the steps claimed by the work threads may still be under
  // way.
  template <typename OnClaim, typename Process>
  void HelpUntil(int64_t endSerial, int64_t stepBlocks, OnClaim onClaim, Process process) {
    std::unique_lock lock(claimLock_);
    stepBlocks_ = stepBlocks;
    Waiter& self = waiters_[kCaller];
    self.endSerial = endSerial;
    for (;;) {
      while (running_ && nextStep_ < endSerial && !CallerCanClaim()) {
        self.waitsFor = Waiter::kHelp;
        Sleep(self, lock);
      }
      self.waitsFor = Waiter::kNothing;
      if (!running_ || nextStep_ >= endSerial) break;
      const int slot = IdleWorker();
      lent_[static_cast<size_t>(slot)] = true;
      const int64_t serial = nextStep_++;
      onClaim(serial);
      WakeReady(lock);
      const bool fed = process(*workers_[static_cast<size_t>(slot)], serial);
      lock.lock();
      lent_[static_cast<size_t>(slot)] = false;
      if (!fed) break;
    }
    // A step beyond the caller's may have arrived while the Worker was lent:
    // its thread sleeps on unless woken here.
    WakeReady(lock);
  }

  // Work thread `worker` (or the caller, as kCaller): feeds blocks
  // [first, last) (counted since the threads started) to `processor` in
  // pieces as they arrive, and releases each in the ring once fed. False once
  // the engine stops before they all arrived.
  bool Feed(int worker, SweepStepProcessor<Cplx16s>& processor, int64_t first, int64_t last) {
    const int64_t size = ring_.Size();
    const int64_t block = ring_.BlockSamples();
    while (first < last) {
      const int64_t arrived = WaitArrivedBeyond(worker, first);
      if (arrived < 0) return false;
      const int64_t end = std::min(arrived, last);
      // Taken while block `first` is held, so the place of every block up to
      // `end` stays put through the runs below.
      int64_t index = ring_.IndexOf(first);
      while (first < end) {
        // Up to the ring's end, where the blocks continue at its start.
        const int64_t run = std::min(end - first, (size - index) / block);
        processor.Feed(ring_.At(index), run * block);
        ring_.ReleaseBlocks(index, run);
        first += run;
        index = (index + run * block) % size;
      }
    }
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
  // A work thread's or the caller's wait, guarded by claimLock_.
  struct Waiter {
    enum WaitsFor { kNothing, kStep, kBlock, kHelp };
    WakeSignal ready;
    WaitsFor waitsFor = kNothing;
    int64_t beyondBlocks = 0;  // kBlock: wake once more blocks than this arrived
    int64_t endSerial = 0;     // kHelp: wake once the steps below this are all claimed
  };

  // Sleeps until the waiter is woken, without the claim lock, then takes it
  // back. A wake-up that came before (even one meant for an earlier wait)
  // ends the sleep at once: the callers test what they wait for again.
  // The signal rather than a condition variable on the claim lock: glibc
  // takes the lock back from a condition wait marked as contended, and the
  // next unlock then made a futex call that woke nobody.
  void Sleep(Waiter& self, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    self.ready.Wait();
    lock.lock();
  }

  bool NextStepArrived() const { return arrived_.load(std::memory_order_relaxed) > nextStep_ * stepBlocks_; }

  // A work thread that waits for a step with its Worker not lent: the caller
  // may take its Worker. -1 when there is none.
  int IdleWorker() const {
    for (int i = 0; i < kWorkThreads; ++i) {
      const auto index = static_cast<size_t>(i);
      if (waiters_[index].waitsFor == Waiter::kStep && !lent_[index]) return i;
    }
    return -1;
  }
  bool CallerCanClaim() const { return NextStepArrived() && IdleWorker() >= 0; }

  // Blocks until more than `blocks` blocks have arrived since the threads
  // started, or the engine stops. The blocks arrived in all, or -1 once the
  // engine stops.
  int64_t WaitArrivedBeyond(int worker, int64_t blocks) {
    // Blocks that are there need no lock: a step's blocks have mostly arrived
    // by the time it is claimed, and the lock is the one every thread takes.
    const int64_t arrived = arrived_.load(std::memory_order_acquire);
    if (arrived > blocks) return arrived;
    std::unique_lock lock(claimLock_);
    Waiter& self = waiters_[static_cast<size_t>(worker)];
    while (running_ && arrived_ <= blocks) {
      self.waitsFor = Waiter::kBlock;
      self.beyondBlocks = blocks;
      Sleep(self, lock);
    }
    self.waitsFor = Waiter::kNothing;
    return running_ ? arrived_.load(std::memory_order_relaxed) : -1;
  }

  // Wakes every thread whose block has arrived and, when the next step's
  // first block has, one thread waiting to claim it: the caller first, whose
  // sweep waits for it. The caller also wakes once its steps are all
  // claimed. Each woken thread is marked as no longer waiting, so that a
  // later call does not wake it once more before it has run. Notifies after
  // unlocking, so that a woken thread does not wake into the held lock.
  void WakeReady(std::unique_lock<std::mutex>& lock) {
    std::array<Waiter*, kWaiters> woken{};
    size_t count = 0;
    bool stepTaken = false;
    // The caller's waiter first.
    for (int i = kWaiters - 1; i >= 0; --i) {
      Waiter& waiter = waiters_[static_cast<size_t>(i)];
      bool ready = waiter.waitsFor == Waiter::kBlock && arrived_ > waiter.beyondBlocks;
      if (waiter.waitsFor == Waiter::kHelp) {
        const bool claimable = nextStep_ < waiter.endSerial;
        ready = !claimable || CallerCanClaim();
        stepTaken |= claimable && ready;
      } else if (waiter.waitsFor == Waiter::kStep) {
        ready = !stepTaken && !lent_[static_cast<size_t>(i)] && NextStepArrived();
        stepTaken |= ready;
      }
      if (!ready) continue;
      waiter.waitsFor = Waiter::kNothing;
      woken[count++] = &waiter;
    }
    lock.unlock();
    for (size_t i = 0; i < count; ++i) woken[i]->ready.Notify();
  }

  SweepSampleRing ring_;
  std::array<std::unique_ptr<Worker>, kWorkThreads> workers_;

  static constexpr int kWaiters = kWorkThreads + 1;  // the work threads, then the caller

  std::mutex claimLock_;
  std::array<Waiter, kWaiters> waiters_;  // guarded by claimLock_
  // Guarded by claimLock_: the caller has the work thread's Worker.
  std::array<bool, kWorkThreads> lent_{};
  bool running_ = false;    // guarded by claimLock_
  // Blocks written in all: changed under claimLock_, read without it by a
  // feeding thread (acquire: the blocks' samples are in the ring before).
  std::atomic<int64_t> arrived_{0};
  int64_t nextStep_ = 0;    // guarded by claimLock_: the serial of the next step to claim
  int64_t stepBlocks_ = 0;  // guarded by claimLock_: blocks per step, from the claims

  std::thread transferThread_;
  std::array<std::thread, kWorkThreads> workThreads_;
};

}  // namespace instrument
