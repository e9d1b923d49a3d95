#pragma once

// BasicFastSweepEngine: what the fast sweep engines of both builds share:
// the grid and bin plans with the sweep's geometry, the worker's stop, the
// levels and corrections of the sweep, the ring of packets and the
// measurement of a step with its image, placing a step's corrected bins
// into the output traces, and the partial getters. Each build's engine
// commands and reads the unit in its own runs, keeps its own low-frequency
// image store, reports its progress and hands out full sweeps its own way.
//
// Interface is the build's engine interface. Primitives is the build's
// precision and vector calls (fast_sweep_primitives.h of each build):
//   Value                       the precision traces are measured in
//   Trace                       the owned array of Values (get(), [])
//   Sample, Ring                a complex sample, the owned array of them
//   Tuner                       the build's NCO (Tune_I)
//   MakeTrace(n), MakeRing(n)   n Values, n Samples
//   Fill(value, dst, n)         n Values of value
//   Conj(src, dst, n)           complex conjugates
//   Add(a, b, dst, n)           dst = a + b
//   AddInPlace(src, srcDst, n)  srcDst += src
//   MinEvery(a, b, dst, n)      the lower of a and b
//   CopyTrace(src, dst, n)      n Values to a caller's float or double array
//
// The worker keeps the packets of the last kRingSlots steps in a ring: with
// image rejection a step is measured once the ring holds the packet of the
// step imageLead below it, which holds the same frequencies on the other
// side of the LO.
//
// Threading: the worker places bins and moves the progress under the
// hand-off's trace mutex, which guards the output traces; the work traces
// and corrections belong to the worker; the getters run on the caller's
// thread. The derived engine calls AllocateTraces before it starts the
// worker, and its destructor calls StopWorker before its own arrays go.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/fast_sweep/fast_sweep_levels.h"
#include "kq/engines/fast_sweep/fast_sweep_plan.h"
#include "kq/engines/fast_sweep/partial_sweep_handoff.h"
#include "kq/engines/shared/sweep_steps.h"

namespace kq {

template <class Interface, class Primitives>
class BasicFastSweepEngine : public Interface {
 public:
  // 20 ms.
  kqStatus GetSweepTime(int* ms) const override {
    *ms = kSweepTimeMs;
    return kqNoError;
  }
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    return TakePartialSweep(min, max, start, stop, false);
  }
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override {
    return TakePartialSweep(min, max, start, stop, true);
  }

 protected:
  using Value = typename Primitives::Value;
  using Trace = typename Primitives::Trace;
  using Sample = typename Primitives::Sample;

  static constexpr int kRingSlots = 256;

  // What became of a step: measured (the ring held its image, or no image
  // was wanted), and with bins in the sweep placed.
  struct StepResult {
    bool measured;
    bool placed;
  };

  // Plans the grid of the sweep and its bins and writes sweepLength,
  // startFreq, binSize and packetsPerStep.
  explicit BasicFastSweepEngine(const typename Interface::Host& host) : Interface(host) {
    fftSize_ = host.fft->fftSize;
    const double nativeStart = host.corrections->ActualToNativeFreq(host.settings->startFreq);
    const double nativeStop = host.corrections->ActualToNativeFreq(host.settings->stopFreq);
    const double nativeSpan = host.corrections->ActualToNativeFreq(host.settings->span);
    grid_ = PlanFastSweep(nativeStart, nativeStop, nativeSpan, host.settings->reject);
    bins_ = PlanFastBins(fftSize_, *host.settings, *host.corrections, grid_.startIndex);
    host.info->binSize = bins_.binSize;
    host.info->sweepLength = bins_.sweepLength;
    host.info->packetsPerStep = 1;
    host.info->startFreq = bins_.startFreq;
  }

  // The ring of packetLength_-sample packets, the output traces (unswept),
  // the corrections (correctionLength values each), the work traces of a
  // step and its image, and the shift onto the grid.
  void AllocateTraces(int correctionLength) {
    const int sweepLength = bins_.sweepLength;
    ring_ = Primitives::MakeRing(kRingSlots * packetLength_);
    outMax_ = Primitives::MakeTrace(sweepLength);
    outMin_ = Primitives::MakeTrace(sweepLength);
    Primitives::Fill(FastSweepPlan::kUnsweptDb, outMax_.get(), sweepLength);
    Primitives::Fill(FastSweepPlan::kUnsweptDb, outMin_.get(), sweepLength);
    primaryCorrection_ = Primitives::MakeTrace(correctionLength);
    imageCorrection_ = Primitives::MakeTrace(correctionLength);
    primaryMin_ = Primitives::MakeTrace(fftSize_);
    primaryMax_ = Primitives::MakeTrace(fftSize_);
    imageMin_ = Primitives::MakeTrace(fftSize_);
    imageMax_ = Primitives::MakeTrace(fftSize_);
    gridShift_ = MakeTuner(FastSweepPlan::kGridShiftCycles);
  }

  // The two tuners that split a low-frequency packet (MeasureLowFreqPacket).
  void MakeLowFreqTuners() {
    lowFreqUp_ = MakeTuner(FastSweepPlan::kLowFreqUpCycles);
    lowFreqDown_ = MakeTuner(FastSweepPlan::kLowFreqDownCycles);
  }

  // Worker: the low-frequency packet in slot 0 tuned down into slot 2 and
  // measured into the image traces, and tuned up into slot 1 and measured
  // into the primary traces.
  void MeasureLowFreqPacket() {
    lowFreqUp_->Tune(Slot(0), Slot(1));
    lowFreqDown_->Tune(Slot(0), Slot(2));
    this->host_.video->Process(Slot(2), imageMin_.get(), imageMax_.get(), false);
    this->host_.video->Process(Slot(1), primaryMin_.get(), primaryMax_.get(), false);
  }

  // Stops and joins the worker (a getter waiting on another thread is woken
  // and left to return first); the next engine programs the LO afresh.
  void StopWorker() {
    running_ = false;
    handoff_.Stop();
    if (worker_.joinable()) worker_.join();
    this->host_.usb->SetLOStateUnknown();
  }

  // Worker, first: the gain, attenuation and corrections of the sweep, and
  // the receiver set up for them.
  void SetUpLevels() {
    this->host_.usb->SetModulus100();
    ChooseFastSweepLevels(*this->host_.settings, *this->host_.corrections, primaryCorrection_.get(), bins_.sweepLength,
                          [this] { GenerateCorrections(); });
    SetUpFastSweepReceiver(*this->host_.usb, *this->host_.corrections, *this->host_.settings);
  }

  Sample* Slot(int slot) const { return ring_.get() + slot * packetLength_; }

  // Worker: the step stepIndex, whose packet was read into the write slot
  // (read: whether the read succeeded). A failed read is reported at once
  // (the sweep goes on: the unit sends the segment's packets regardless).
  // The packet is shifted onto the grid and, when it can be, measured with
  // its image (the ring's packet of imageLead steps ago, or
  // imageFromStore(), which fills the image traces for the steps up to the
  // highest low-frequency image) and its bins placed; then the write slot
  // moves on.
  template <class ImageFromStore>
  StepResult MeasureStep(bool read, int stepIndex, ImageFromStore imageFromStore) {
    if (!read) {
      // The waiting caller learns of the failure now.
      usbError_ = true;
      handoff_.Report();
    }
    Sample* packet = Slot(writeSlot_);
    StepResult result{false, false};
    gridShift_->Tune_I(packet);
    const bool reject = this->host_.settings->reject;
    const int keptPackets = (writeSlot_ - imageSlot_ + kRingSlots) % kRingSlots;
    if (!reject || keptPackets >= grid_.imageLead) {
      this->host_.video->Process(packet, primaryMin_.get(), primaryMax_.get(), false);
      if (reject) {
        if (stepIndex > FastSweepPlan::kHighestLowFreqImage) {
          Sample* image = Slot(imageSlot_);
          Primitives::Conj(image, image, packetLength_);
          this->host_.video->Process(image, imageMin_.get(), imageMax_.get(), false);
        } else {
          imageFromStore();
        }
        imageSlot_ = (imageSlot_ + 1) % kRingSlots;
      }
      result = {true, PlaceBins()};
    }
    writeSlot_ = (writeSlot_ + 1) % kRingSlots;
    return result;
  }

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  std::thread worker_;
  PartialSweepHandoff handoff_{running_, usbError_};  // its mutex guards the output traces

  FastSweepPlan grid_;
  FastBinPlan bins_;
  int fftSize_ = 0;
  int packetLength_ = 0;  // samples

  // Worker state.
  int stepCounter_ = 0;
  int writeSlot_ = 0;
  int imageSlot_ = 0;

  typename Primitives::Ring ring_;  // kRingSlots packets
  std::unique_ptr<typename Primitives::Tuner> gridShift_;
  std::unique_ptr<typename Primitives::Tuner> lowFreqUp_, lowFreqDown_;

  Trace outMax_, outMin_;
  Trace primaryCorrection_, imageCorrection_;  // dB per swept bin
  Trace primaryMin_, primaryMax_, imageMin_, imageMax_;

 private:
  static constexpr int kSweepTimeMs = 20;

  // A tuner of packetLength_ samples at `cycles` per sample.
  std::unique_ptr<typename Primitives::Tuner> MakeTuner(double cycles) const {
    return std::make_unique<typename Primitives::Tuner>(packetLength_, static_cast<Value>(cycles), Value{0});
  }

  // Writes the current step's bins, corrected, into the output traces (with
  // image rejection the lower of the step and its image); true when the
  // step has bins in the sweep.
  bool PlaceBins() {
    const auto [position, source, count] = bins_.PlaceStep(stepCounter_++, fftSize_);
    if (count <= 0) return false;

    Value* primaryMin = primaryMin_.get() + source;
    Value* primaryMax = primaryMax_.get() + source;
    const Value* primaryCorrection = primaryCorrection_.get() + position;
    std::lock_guard<std::mutex> lock(handoff_.TraceMutex());
    if (this->host_.settings->reject) {
      Value* imageMin = imageMin_.get() + source;
      Value* imageMax = imageMax_.get() + source;
      const Value* imageCorrection = imageCorrection_.get() + position;
      Primitives::AddInPlace(primaryCorrection, primaryMin, count);
      Primitives::AddInPlace(primaryCorrection, primaryMax, count);
      Primitives::AddInPlace(imageCorrection, imageMin, count);
      Primitives::AddInPlace(imageCorrection, imageMax, count);
      Primitives::MinEvery(primaryMin, imageMin, outMin_.get() + position, count);
      Primitives::MinEvery(primaryMax, imageMax, outMax_.get() + position, count);
    } else {
      Primitives::Add(primaryCorrection, primaryMin, outMin_.get() + position, count);
      Primitives::Add(primaryCorrection, primaryMax, outMax_.get() + position, count);
    }
    handoff_.SetProgress(position + count);
    return true;
  }

  // The primary and image corrections of every bin for the levels in use.
  // Levels corrected for a temperature the unit did not give are not
  // delivered as sound.
  void GenerateCorrections() {
    if (!ConfigCorrections(*this->host_.usb, *this->host_.corrections, this->host_.settings->preamp)) usbError_ = true;
    for (int i = 0; i < bins_.sweepLength; ++i) {
      double primary = 0.0;
      double image = 0.0;
      bins_.CorrectionsAt(*this->host_.corrections, this->host_.settings->attenInUse, this->host_.settings->gainInUse,
                          i, &primary, &image);
      primaryCorrection_[i] = static_cast<Value>(primary);
      imageCorrection_[i] = static_cast<Value>(image);
    }
  }

  template <typename T>
  kqStatus TakePartialSweep(T* min, T* max, int* start, int* stop, bool startMayEqualStop) {
    return handoff_.TakePartial(bins_.sweepLength, start, stop, startMayEqualStop, [&] {
      Primitives::CopyTrace(outMin_.get(), min, bins_.sweepLength);
      Primitives::CopyTrace(outMax_.get(), max, bins_.sweepLength);
    });
  }
};

}  // namespace kq
