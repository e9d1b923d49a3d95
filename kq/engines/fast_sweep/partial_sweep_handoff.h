#pragma once

// PartialSweepHandoff: how a fast sweep engine hands its sweeps to the
// partial getter, in both builds. The getter asks for a sweep once it has
// delivered every bin of the previous one and reports the bins that are new
// since its last call; the worker starts a sweep on request and posts a
// report whenever it has placed bins (or failed a read).
//
// Threading: the worker calls TakeRequest, BeginSweep, SetProgress and
// Report; the caller's thread TakePartial; the destructor Stop. TraceMutex()
// guards the engine's output traces, the progress, the last reported stop and
// the sweep counters; SetProgress is called with it held (the worker places
// bins and moves the progress in one step). sweepDelivered_ belongs to the
// caller's thread.

#include <atomic>
#include <mutex>

#include "kq/core/kq_api_common.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/shared/getter_gate.h"

namespace kq {

class PartialSweepHandoff {
 public:
  // running: cleared by the engine before Stop; usbError: set by the worker
  // when a read failed, after which every getter returns kqUSBCommErr.
  PartialSweepHandoff(const std::atomic<bool>& running, const std::atomic<bool>& usbError)
      : running_(running), usbError_(usbError) {}

  std::mutex& TraceMutex() { return traceMutex_; }
  GetterGate& Callers() { return callers_; }

  // Worker: waits for the getter's request; false once the engine stops.
  bool TakeRequest() { return sweepRequest_.Take() && running_; }

  // Worker: a caller woken by a late report of the previous sweep finds no
  // new bins rather than that sweep's count.
  void BeginSweep() {
    const std::lock_guard<std::mutex> lock(traceMutex_);
    ++startedSweeps_;
    progress_ = 0;
  }

  // Worker, with TraceMutex() held: the bins placed so far in this sweep.
  void SetProgress(int bins) { progress_ = bins; }
  void Report() { progressReady_.Post(); }

  // Getter: waits for news of the sweep it asked for (asking for the next one
  // when the previous was delivered), then writes the new bins' range and
  // calls copyTraces with TraceMutex() held, unless the engine stopped.
  // startMayEqualStop: a report with no new bins gives start == stop rather
  // than 0.
  template <typename CopyTraces>
  kqStatus TakePartial(int sweepLength, int* start, int* stop, bool startMayEqualStop, CopyTraces copyTraces) {
    const GetterGate::Scope scope(callers_);
    if (sweepDelivered_) {
      sweepDelivered_ = false;
      {
        // The new sweep's bins are all news, however far the worker has come.
        const std::lock_guard<std::mutex> lock(traceMutex_);
        ++requestedSweeps_;
        lastReportedStop_ = 0;
      }
      sweepRequest_.Post();
    }
    if (usbError_) return kqUSBCommErr;
    std::unique_lock<std::mutex> lock(traceMutex_, std::defer_lock);
    for (;;) {
      const bool open = progressReady_.Take() && running_;
      lock.lock();
      if (!open || usbError_) break;
      // Reports of the previous sweep may still come (its caller had every
      // bin before the worker finished the segment): they are no news of the
      // sweep just asked for, whose traces they would pass off as finished.
      // Nor is a report whose bins this caller already has: the worker placed
      // them before its post, and the caller took them at the previous post.
      if (startedSweeps_ >= requestedSweeps_ && progress_ != lastReportedStop_) break;
      lock.unlock();
    }
    *stop = progress_;
    const int previous = lastReportedStop_;
    lastReportedStop_ = *stop;
    // A new sweep starts again from bin 0.
    *start = (previous < *stop || (startMayEqualStop && previous == *stop)) ? previous : 0;
    sweepDelivered_ = *stop >= sweepLength;
    if (running_) copyTraces();
    // Read with the trace mutex held, after the copy: a failed read is
    // flagged before its step's bins are placed, so bins copied from it come
    // with the error, also when the failure fell while this caller slept.
    return usbError_ ? kqUSBCommErr : kqNoError;
  }

  // Getter: waits for the next report (or the engine's stop) without asking
  // for a sweep.
  void TakeReport() { progressReady_.Take(); }

  // Destructor, after clearing the running flag: wakes the worker and any
  // getter, and returns once no getter is inside.
  void Stop() {
    sweepRequest_.Release();
    progressReady_.Release();
    callers_.WaitUntilEmpty();
  }

 private:
  const std::atomic<bool>& running_;
  const std::atomic<bool>& usbError_;
  EngineHandoff progressReady_{running_};
  EngineHandoff sweepRequest_{running_};
  GetterGate callers_;
  std::mutex traceMutex_;
  std::atomic<int> progress_{0};
  int lastReportedStop_ = 0;
  // Sweeps the worker has started, and the caller has asked for: a report
  // counts only once the sweep asked for has begun.
  int startedSweeps_ = 0;
  int requestedSweeps_ = 0;
  // The caller has had every bin of the sweep it asked for (true before the
  // first): its next call asks for a new one.
  bool sweepDelivered_ = true;
};

}  // namespace kq
