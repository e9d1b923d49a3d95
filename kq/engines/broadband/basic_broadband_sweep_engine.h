#pragma once

// BasicBroadbandSweepEngine: what the broadband sweep engines of both builds
// share: the plan of the sweep and its geometry, the hand-off with its
// flags, the trace the getters hand out, the getters, the choice between set
// and automatic gain and attenuation, the KQ30 front end's set-up and the
// worker's stop. Each build's engine measures into the trace in its own
// precision, chooses automatic levels its own way and starts the worker.
//
// EngineBase is the build's engine base; TraceArray the build's owned array
// of trace values (get()), in the precision the build measures in;
// TraceCopy a stateless function object that copies n of those values into
// a caller's float or double array with the build's primitives.
//
// Threading: one worker; getters on the caller's thread. The hand-off's
// copy-out lock guards trace_: the worker rebuilds it and the getters copy
// it under that lock. The derived engine's destructor calls StopWorker
// before its own arrays go.

#include <atomic>
#include <thread>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/broadband/broadband_handoff.h"
#include "kq/engines/broadband/broadband_sweep_plan.h"

namespace kq {

template <class EngineBase, class TraceArray, class TraceCopy>
class BasicBroadbandSweepEngine : public EngineBase {
 public:
  // 20 ms.
  kqStatus GetSweepTime(int* ms) const override {
    *ms = kSweepTimeMs;
    return kqNoError;
  }
  // The next publication into both arrays (no request is posted).
  kqStatus GetSweep(float* min, float* max) override { return handoff_.TakeSweep(CopyOut(min, max)); }
  kqStatus GetSweep(double* min, double* max) override { return handoff_.TakeSweep(CopyOut(min, max)); }
  // Requests the next sweep when the last one is complete, then the next
  // publication into both arrays: *start = 0, *stop = the sweep length.
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    return handoff_.TakePartialSweep(sweepLength_, start, stop, CopyOut(min, max));
  }
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override {
    return handoff_.TakePartialSweep(sweepLength_, start, stop, CopyOut(min, max));
  }

  // Callers inside a getter now (a test waits for one to block).
  int GettersInside() const { return handoff_.GettersInside(); }
  const BroadbandPlan& Plan() const { return plan_; }

 protected:
  // Plans the sweep from the settings and the unit's model and fills
  // SweepInfo: 1 MHz bins from the plan's first.
  BasicBroadbandSweepEngine(Settings* settings, typename EngineBase::FFT* fft,
                            typename EngineBase::USBInterface* usb, Corrections* corrections,
                            typename EngineBase::VideoProc* video, SweepInfo* info)
      : EngineBase(settings, fft, usb, corrections, video, info),
        plan_(MakeBroadbandPlan(settings->startFreq, settings->stopFreq, usb->DeviceType())),
        sweepLength_(plan_.SweepLength()) {
    info->sweepLength = sweepLength_;
    info->startFreq = plan_.firstMHz * 1e6;
    info->packetsPerStep = 1;
    info->binSize = 1e6;
  }

  // Gain and attenuation as the settings set them, or, when either is left
  // to the engine, chosen by chooseAutomatic() (the build's own choice).
  template <class ChooseAutomatic>
  void ChooseGainAtten(ChooseAutomatic&& chooseAutomatic) {
    Settings& settings = *this->settings_;
    if (settings.attenIndex < 0 || settings.gainIndex < 0) {
      chooseAutomatic();
    } else {
      settings.attenInUse = settings.attenIndex;
      settings.gainInUse = settings.gainIndex;
    }
  }

  // The KQ30 front end for a broadband sweep: the broadband LO and IF, and
  // the attenuation in use.
  void SetupHardware() {
    this->usb_->SelectKQ30LO(3);
    this->usb_->SelectKQ30IFFreq(1, 2);
    this->usb_->SetAtten(this->settings_->attenInUse * this->usb_->AttenStepDb());
  }

  // Stops and joins the worker, then waits for the getters it released to
  // leave.
  void StopWorker() {
    running_ = false;
    handoff_.Release();
    worker_.join();
    handoff_.WaitForGetters();
  }

  const BroadbandPlan plan_;
  const int sweepLength_;

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  BroadbandHandoff handoff_{running_, usbError_};
  TraceArray trace_;  // guarded by the hand-off's copy-out lock
  std::thread worker_;

 private:
  static constexpr int kSweepTimeMs = 20;

  // A broadband bin has one value: both arrays get the trace.
  template <typename T>
  auto CopyOut(T* min, T* max) {
    return [this, min, max] {
      TraceCopy{}(trace_.get(), min, sweepLength_);
      TraceCopy{}(trace_.get(), max, sweepLength_);
    };
  }
};

}  // namespace kq
