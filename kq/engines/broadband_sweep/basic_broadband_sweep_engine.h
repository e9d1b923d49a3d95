#pragma once

// BasicBroadbandSweepEngine: what the broadband sweep engines of both builds
// share: the plan of the sweep and its geometry, the hand-off with its
// flags, the trace the getters hand out, the getters, the choice between set
// and automatic gain and attenuation, the front end's set-up, the KQ30
// sweep's arrays and its segment loop, and the worker's stop. Each build's
// engine chooses automatic levels its own way and starts the worker; the
// kq build measures the KQ10 models its own way too.
//
// Interface is the build's engine interface. Primitives is the build's
// precision and arrays (broadband_sweep_primitives.h of each build):
//   Level                      the precision points and trace are kept in
//   Array<T>, MakeArray<T>(n)  the owned array of n Ts (get(), [])
//   Fill(value, dst, n)        n Levels of value
//   CopyTrace(src, dst, n)     n Levels to a caller's float or double array
//
// Threading: one worker; getters on the caller's thread. The hand-off's
// copy-out lock guards trace_: the worker rebuilds it and the getters copy
// it under that lock; the other arrays belong to the worker. The derived
// engine's destructor calls StopWorker before its own arrays go.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/broadband_sweep/broadband_handoff.h"
#include "kq/engines/broadband_sweep/broadband_points.h"
#include "kq/engines/broadband_sweep/broadband_sweep_plan.h"

namespace kq {

template <class Interface, class Primitives>
class BasicBroadbandSweepEngine : public Interface {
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
  const BroadbandSweepPlan& Plan() const { return plan_; }

 protected:
  // Plans the sweep from the settings and the unit's model and fills
  // SweepInfo: 1 MHz bins from the plan's first.
  explicit BasicBroadbandSweepEngine(const typename Interface::Host& host)
      : Interface(host),
        plan_(PlanBroadbandSweep(host.settings->startFreq, host.settings->stopFreq, host.usb->DeviceType())),
        sweepLength_(plan_.SweepLength()) {
    host.info->sweepLength = sweepLength_;
    host.info->startFreq = plan_.firstMHz * 1e6;
    host.info->packetsPerStep = 1;
    host.info->binSize = 1e6;
  }

  using Level = typename Primitives::Level;
  template <typename T>
  using Array = typename Primitives::template Array<T>;

  // The steps of the plan's longest segment.
  int LongestSegment() const {
    return *std::max_element(plan_.segmentSteps.begin(), plan_.segmentSteps.begin() + plan_.segments);
  }

  // The KQ30 sweep's arrays: the two replies of replyReadings readings each
  // (at least the longest segment's), the sweep's readings, its points (one
  // more than a sweep produces: the last bin's upper neighbour) and the
  // trace, these two unmeasured.
  void AllocateArrays(int replyReadings) {
    highReply_ = Primitives::template MakeArray<std::uint8_t>(2 * replyReadings);
    lowReply_ = Primitives::template MakeArray<std::uint8_t>(2 * replyReadings);
    highReadings_ = Primitives::template MakeArray<std::uint16_t>(plan_.totalSteps);
    lowReadings_ = Primitives::template MakeArray<std::uint16_t>(plan_.totalSteps);
    points_ = Primitives::template MakeArray<Level>(plan_.points + 1);
    trace_ = Primitives::template MakeArray<Level>(sweepLength_);
    Primitives::Fill(kBroadbandUnmeasuredDb, points_.get(), plan_.points + 1);
    Primitives::Fill(kBroadbandUnmeasuredDb, trace_.get(), sweepLength_);
  }

  // Worker, first: gain and attenuation as the settings set them, or, when
  // either is left to the engine, chosen by chooseAutomatic() (the build's
  // own choice); then the front end for a broadband sweep: the broadband LO
  // and IF, and the attenuation in use.
  template <class ChooseAutomatic>
  void SetUpFrontEnd(ChooseAutomatic&& chooseAutomatic) {
    this->host_.usb->SetModulus100();
    Settings& settings = *this->host_.settings;
    if (settings.attenIndex < 0 || settings.gainIndex < 0) {
      chooseAutomatic();
    } else {
      settings.attenInUse = settings.attenIndex;
      settings.gainInUse = settings.gainIndex;
    }
    this->host_.usb->SelectKQ30LO(3);
    this->host_.usb->SelectKQ30IFFreq(1, 2);
    this->host_.usb->SetAtten(settings.attenInUse * this->host_.usb->AttenStepDb());
  }

  // Worker: the KQ30 sweeps, segment by segment, until the worker stops.
  void RunKQ30Sweeps() {
    const BroadbandArrays<Level> arrays{highReply_.get(),    lowReply_.get(), highReadings_.get(),
                                        lowReadings_.get(), points_.get(),   trace_.get()};
    handoff_.RunSegments(plan_.segments, [&](int segment, BroadbandProgress* progress) {
      if (!MeasureBroadbandSegment(*this->host_.usb, *this->host_.corrections->Model(),
                                   this->host_.settings->attenInUse, plan_, segment, progress, arrays,
                                   handoff_.CopyOutMutex())) {
        usbError_ = true;
      }
    });
  }

  // Stops and joins the worker, then waits for the getters it released to
  // leave.
  void StopWorker() {
    running_ = false;
    handoff_.Release();
    worker_.join();
    handoff_.WaitForGetters();
  }

  const BroadbandSweepPlan plan_;
  const int sweepLength_;

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  BroadbandHandoff handoff_{running_, usbError_};
  Array<std::uint8_t> highReply_;
  Array<std::uint8_t> lowReply_;
  Array<std::uint16_t> highReadings_;
  Array<std::uint16_t> lowReadings_;
  Array<Level> points_;
  Array<Level> trace_;  // guarded by the hand-off's copy-out lock
  std::thread worker_;

 private:
  static constexpr int kSweepTimeMs = 20;

  // A broadband bin has one value: both arrays get the trace.
  template <typename T>
  auto CopyOut(T* min, T* max) {
    return [this, min, max] {
      Primitives::CopyTrace(trace_.get(), min, sweepLength_);
      Primitives::CopyTrace(trace_.get(), max, sweepLength_);
    };
  }
};

}  // namespace kq
