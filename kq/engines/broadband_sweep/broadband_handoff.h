#pragma once

// BroadbandHandoff: how a broadband sweep engine hands its trace to the
// getters, in both builds. A partial getter asks for a sweep (once the
// previous one is done: the worker allows the next when it publishes a
// sweep's last segment); every getter waits for the next publication and
// copies the whole trace.
//
// Threading: the worker calls RunSegments (or TakeRequest, AllowNextSweep
// and Publish itself) and rebuilds its trace under CopyOutMutex(); the
// getters run on the caller's thread; the destructor calls Release, joins
// its worker, then WaitForGetters before the trace goes.

#include <atomic>
#include <mutex>

#include "kq/core/kq_api_common.h"
#include "kq/engines/broadband_sweep/broadband_points.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/shared/getter_gate.h"

namespace kq {

class BroadbandHandoff {
 public:
  // running: cleared by the engine before Release; usbError: set by the
  // worker when a reply came short, after which every getter returns
  // kqUSBCommErr (with the trace as it stands).
  BroadbandHandoff(const std::atomic<bool>& running, const std::atomic<bool>& usbError)
      : running_(running), usbError_(usbError) {}

  std::mutex& CopyOutMutex() { return copyOut_; }

  // Worker: waits for a getter's request; false once the engine stops.
  bool TakeRequest() { return request_.Take() && running_; }
  void AllowNextSweep() { nextSweepAllowed_ = true; }
  void Publish() { published_.Post(); }

  // Worker, on the KQ30 models: sweeps of `segments` segments on request,
  // measure(segment, progress) measuring one, each published as it ends;
  // returns once the engine stops.
  template <typename Measure>
  void RunSegments(int segments, Measure measure) {
    int segment = 0;
    BroadbandProgress progress;
    while (running_) {
      if (segment == 0) {
        if (!TakeRequest()) return;
        progress = {};
      }
      measure(segment, &progress);
      ++segment;
      // The permission goes up before the last segment's publication, so
      // that a getter returning with it finds the next sweep open at once.
      if (segment == segments) {
        segment = 0;
        AllowNextSweep();
      }
      Publish();
    }
  }

  // Getter: the next publication, copied by copyTrace under the copy-out
  // lock unless the engine stopped.
  template <typename CopyTrace>
  kqStatus TakeSweep(CopyTrace copyTrace) {
    const GetterGate::Scope inside(getters_);
    return CopyOut(copyTrace);
  }

  // Getter: asks for the next sweep when allowed, then as TakeSweep; the
  // range is always the whole trace.
  template <typename CopyTrace>
  kqStatus TakePartialSweep(int sweepLength, int* start, int* stop, CopyTrace copyTrace) {
    const GetterGate::Scope inside(getters_);
    if (nextSweepAllowed_.exchange(false)) request_.Post();
    *start = 0;
    *stop = sweepLength;
    return CopyOut(copyTrace);
  }

  // Getters running on other threads now (a test waits for one to block).
  int GettersInside() const { return getters_.Inside(); }

  // Wakes the worker and any getter after the running flag was cleared.
  void Release() {
    request_.Release();
    published_.Release();
  }
  void WaitForGetters() { getters_.WaitUntilEmpty(); }

 private:
  template <typename CopyTrace>
  kqStatus CopyOut(CopyTrace& copyTrace) {
    published_.Take();
    const std::lock_guard<std::mutex> lock(copyOut_);
    if (running_) copyTrace();
    return usbError_ ? kqUSBCommErr : kqNoError;
  }

  const std::atomic<bool>& running_;
  const std::atomic<bool>& usbError_;
  std::atomic<bool> nextSweepAllowed_{true};
  EngineHandoff request_{running_};
  EngineHandoff published_{running_};
  GetterGate getters_;
  std::mutex copyOut_;
};

}  // namespace kq
