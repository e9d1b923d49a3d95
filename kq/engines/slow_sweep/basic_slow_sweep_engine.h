#pragma once

// BasicSlowSweepEngine: what the slow sweep engines of both builds share:
// the plan of the span with the sweep's geometry, the passes' traces and
// NCOs, the capture buffer, one pass's capture and processing, the worker's
// start and stop, and the getters. A slow engine hands over whole sweeps
// only: the partial getter reports the full range [0, sweepLength) and, as
// the full getter, takes the next sweep through the engine's own hand-over.
// Each build's engine runs its own worker loop (continuous or on demand) and
// hands sweeps over its own way.
//
// Engine (the derived engine, which befriends this class) provides
//   void Start();                                               // the worker
//   template <typename T> kqStatus TakeSweep(T* min, T* max);  // float, double
// Interface is the build's engine interface. Primitives is the build's
// precision (slow_sweep_primitives.h of each build):
//   Value, Trace, MakeTrace(n)     the precision, its owned array, n of them
//   Samples, MakeSamples(n)        an owned array of n complex samples
//   Tuner                          the build's NCO (Tune_I)
//   LinkSamples(p)                 the capture buffer as the link writes it
//   Capture(read)                  one capture through read() (0 or a status)
//
// Threading: the constructor, getters and destructor run on the caller's
// thread, the worker on its own; the derived engine's constructor starts the
// worker (StartWorker) last and its destructor stops it (StopWorker) before
// its own members go.

#include <atomic>
#include <memory>
#include <thread>

#include "kq/core/kq_api_common.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/slow_sweep/slow_sweep_passes.h"
#include "kq/engines/slow_sweep/slow_sweep_plan.h"
#include "instrument/base/thread_priority.h"

namespace kq {

template <class Engine, class Interface, class Primitives>
class BasicSlowSweepEngine : public Interface {
 public:
  // 20 ms.
  kqStatus GetSweepTime(int* ms) const override {
    *ms = kSweepTimeMs;
    return kqNoError;
  }
  kqStatus GetSweep(float* min, float* max) override { return Self().TakeSweep(min, max); }
  kqStatus GetSweep(double* min, double* max) override { return Self().TakeSweep(min, max); }
  // The whole sweep at once: start 0, stop sweepLength.
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    return TakeWholeSweep(min, max, start, stop);
  }
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override {
    return TakeWholeSweep(min, max, start, stop);
  }

 protected:
  using Passes = SlowSweepPasses<typename Primitives::Trace, typename Primitives::Tuner>;
  using Pass = typename Passes::Pass;
  using Value = typename Primitives::Value;

  // Plans the sweep (writes sweepLength, startFreq and binSize) and
  // allocates the capture buffer and the passes. Throws when a buffer cannot
  // be had.
  explicit BasicSlowSweepEngine(const typename Interface::Host& host)
      : Interface(host), passes_(this->host_.settings, this->host_.corrections, this->host_.usb, &plan_) {
    plan_ = PlanSlowSweep(*host.settings, *host.corrections, host.usb->Tuner(), host.fft->fftSize);
    captureLength_ = host.video->blockLength;
    host.info->binSize = plan_.binSize;
    host.info->sweepLength = plan_.sweepLength;
    host.info->startFreq = plan_.startFreq;

    capture_ = Primitives::MakeSamples(captureLength_ + StreamPacket());
    PreparePass(passes_.primary, plan_.primary);
    PreparePass(passes_.secondary, plan_.secondary);
  }

  // Switches the unit to the plan's clock (last: nothing after it can fail)
  // and starts the worker at real-time priority when the system grants it.
  void StartWorker() {
    if (plan_.alternateClock) this->host_.usb->SwitchClockTo(SlowSweepPlan::kAlternateClock);
    running_ = true;
    worker_ = std::thread(&Engine::Start, &Self());
    instrument::SetThreadPriorityRealTime(worker_);
  }

  // Stops and joins the worker (a getter waiting on another thread is woken
  // and left to return first), then returns the unit to its normal clock.
  void StopWorker() {
    running_ = false;
    sweepReady_.Release();
    callers_.WaitUntilEmpty();
    if (worker_.joinable()) worker_.join();
    if (plan_.alternateClock) this->host_.usb->SwitchClockTo(SlowSweepPlan::kNormalClock);
    this->host_.usb->SetModulus100();
  }

  // Captures and processes one pass; false (and the engine stopped) when the
  // capture failed.
  bool MeasurePass(Pass& pass) {
    auto* samples = Primitives::LinkSamples(capture_.get());
    const int packets = (captureLength_ + StreamPacket() - 1) / StreamPacket();
    const int result = captureLength_ <= kLongestSingleCapture
                           ? Primitives::Capture([&] { return this->host_.usb->GetSomeData(samples, captureLength_); })
                           : this->host_.usb->FillHeapData(samples, packets * StreamPacket());
    if (result != 0) {
      usbError_ = true;
      running_ = false;
      return false;
    }
    pass.tuner->Tune_I(capture_.get());
    this->host_.video->Process(capture_.get(), pass.min.get(), pass.max.get(), pass.plan->conjugate);
    return true;
  }

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  EngineHandoff sweepReady_{running_};
  GetterGate callers_;

  SlowSweepPlan plan_;
  Passes passes_;

 private:
  static constexpr int kSweepTimeMs = 20;
  // Captures up to this long come in one piece; longer ones stream in packets.
  static constexpr int kLongestSingleCapture = 65536;
  // The link's type is complete only where the engine is built.
  static constexpr int StreamPacket() { return Interface::DeviceInterface::kStreamPacketSamples; }

  Engine& Self() { return static_cast<Engine&>(*this); }

  void PreparePass(Pass& pass, const SlowSweepPlan::Pass& plan) {
    const int n = plan_.fftSize;
    pass.plan = &plan;
    pass.tuner = std::make_unique<typename Primitives::Tuner>(
        captureLength_, static_cast<Value>(plan.shift / plan_.sampleRate), Value{0});
    pass.min = Primitives::MakeTrace(n);
    pass.max = Primitives::MakeTrace(n);
    pass.correction = Primitives::MakeTrace(n);
  }

  template <typename T>
  kqStatus TakeWholeSweep(T* min, T* max, int* start, int* stop) {
    *start = 0;
    *stop = plan_.sweepLength;
    return Self().TakeSweep(min, max);
  }

  std::thread worker_;
  int captureLength_ = 0;
  typename Primitives::Samples capture_;
};

}  // namespace kq
