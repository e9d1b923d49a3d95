#include "kq/engines/fast_sweep/fast_sweep_engine.h"

#include <cmath>
#include <cstring>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/video_proc.h"
#include "platform_on_dsp/ipp/ipp_arithmetic.h"
#include "platform_on_dsp/ipp/ipp_copy.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

constexpr int kReportEverySteps = 25;
constexpr int kNoReportBeforeSegmentEnd = 20;

}  // namespace

FastSweepEngine::FastSweepEngine(const EngineHost& host) : BasicFastSweepEngine(host) {
  packetLength_ = kPacketSamples;
  AllocateTraces(bins_.sweepLength + kPacketSamples);
  if (grid_.lowFreqSteps > 0) {
    storeMin_ = AlignedArray<double>(grid_.StoreBuffers() * fftSize_);
    storeMax_ = AlignedArray<double>(grid_.StoreBuffers() * fftSize_);
    MakeLowFreqTuners();
  }

  running_ = true;
  worker_ = std::thread(&FastSweepEngine::Start, this);
  instrument::SetThreadPriorityRealTime(worker_);
}

FastSweepEngine::~FastSweepEngine() { StopWorker(); }

double* FastSweepEngine::StoreMin(int buffer) const {
  return storeMin_.get() + (buffer - grid_.LowestStoreBuffer()) * fftSize_;
}

double* FastSweepEngine::StoreMax(int buffer) const {
  return storeMax_.get() + (buffer - grid_.LowestStoreBuffer()) * fftSize_;
}

void FastSweepEngine::Start() {
  SetUpLevels();
  if (!running_) return;

  std::size_t segment = 0;
  for (;;) {
    if (segment == 0) {
      // Released by the destructor: end without starting another sweep.
      if (!handoff_.TakeRequest()) return;
      handoff_.BeginSweep();
      if (grid_.lowFreqSteps > 0) {
        SweepLF();
        // These slots stand for the low-frequency steps; never read as images.
        writeSlot_ = (writeSlot_ + grid_.lowFreqSteps) % kRingSlots;
      }
    }
    RunSegment(grid_.segments[segment]);
    if (++segment == grid_.segments.size()) {
      segment = 0;
      stepCounter_ = writeSlot_ = imageSlot_ = 0;
    }
    handoff_.Report();
    if (!running_) return;
  }
}

void FastSweepEngine::RunSegment(const FastSweepPlan::Segment& segment) {
  host_.usb->SendFastSweepCommand(segment.firstIndex, segment.firstIndex + segment.steps - 1, false);
  for (int r = 0; r < segment.steps; ++r) {
    // Stopping after a failed read: each packet still due would wait out a
    // read's whole budget for a sweep nobody takes. What the unit still
    // sends goes with the channel's queue.
    if (!running_ && usbError_) {
      host_.usb->PurgeBuffers();
      return;
    }
    const int stepIndex = segment.firstIndex + r;
    const bool read = host_.usb->GetPartialData(AsSamples(Slot(writeSlot_))) == 1;
    const StepResult step = MeasureStep(read, stepIndex, [&] { ImageFromLowFreqStore(stepIndex, r); });
    if (step.measured && r % kReportEverySteps == kReportEverySteps - 1 &&
        r < segment.steps - kNoReportBeforeSegmentEnd) {
      handoff_.Report();
    }
  }
}

void FastSweepEngine::ImageFromLowFreqStore(int stepIndex, int r) {
  if (fftSize_ == 1 && r < grid_.imageLead + grid_.lowFreqSteps) {
    ippsCopy_64f(primaryMin_.get(), imageMin_.get(), fftSize_);
    ippsCopy_64f(primaryMax_.get(), imageMax_.get(), fftSize_);
    return;
  }
  const int buffer = stepIndex - FastSweepPlan::kLowFreqImageBase;
  ippsAddC_64f(StoreMin(buffer), FastSweepPlan::kLowFreqImageGainDb, imageMin_.get(), fftSize_);
  ippsAddC_64f(StoreMax(buffer), FastSweepPlan::kLowFreqImageGainDb, imageMax_.get(), fftSize_);
}

void FastSweepEngine::SweepLF() {
  host_.usb->SetModulus100();
  const int steps = grid_.lowFreqSteps;
  const int lastBuffer = FastSweepPlan::kLowFreqBuffers;
  // The unit steps down from the highest low-frequency image step; packet v
  // is step index v + 53.
  host_.usb->SendFastSweepCommand(FastSweepPlan::kHighestLowFreqImage, FastSweepPlan::kHighestLowFreqImage - steps,
                                  false);
  const int half = fftSize_ / 2;
  const std::size_t upperBytes = static_cast<std::size_t>(fftSize_ - half) * sizeof(double);
  const std::size_t lowerBytes = static_cast<std::size_t>(half) * sizeof(double);
  for (int v = lastBuffer - steps; v <= lastBuffer; ++v) {
    if (host_.usb->GetPartialData(AsSamples(Slot(0))) != 1) usbError_ = true;
    MeasureLowFreqPacket();
    // Store buffer b: the lower half from packet b, the upper from packet b + 1.
    if (v - 1 >= grid_.LowestStoreBuffer()) {
      std::memcpy(StoreMin(v - 1) + half, primaryMin_.get() + half, upperBytes);
      std::memcpy(StoreMax(v - 1) + half, primaryMax_.get() + half, upperBytes);
    }
    if (v == lastBuffer) break;
    std::memcpy(StoreMin(v), imageMin_.get(), lowerBytes);
    std::memcpy(StoreMax(v), imageMax_.get(), lowerBytes);
  }
}

template <typename T>
kqStatus FastSweepEngine::TakeSweep(T* min, T* max) {
  const GetterGate::Scope scope(handoff_.Callers());
  // After a failed read no report may ever come again (the next sweep is
  // only asked for by the partial getter).
  if (usbError_) return kqUSBCommErr;
  handoff_.TakeReport();
  if (running_) {
    std::lock_guard<std::mutex> lock(handoff_.TraceMutex());
    CopyTrace(outMin_.get(), min, bins_.sweepLength);
    CopyTrace(outMax_.get(), max, bins_.sweepLength);
  }
  return usbError_ ? kqUSBCommErr : kqNoError;
}

kqStatus FastSweepEngine::GetSweep(float* min, float* max) { return TakeSweep(min, max); }
kqStatus FastSweepEngine::GetSweep(double* min, double* max) { return TakeSweep(min, max); }

}  // namespace kq
