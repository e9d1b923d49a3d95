#include "kq/arm/engines/fast_sweep/fast_sweep_engine.h"

#include <limits>

#include "kq/arm/core/transport/device_interface.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"
#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {
namespace {

using kq::FastSweepPlan;

// A store half that no packet filled reads as no image at all: it never
// wins the minimum, so the primary measurement stands for those bins.
constexpr float kNoImage = std::numeric_limits<float>::infinity();

}  // namespace

FastSweepEngine::FastSweepEngine(const EngineHost& host) : BasicFastSweepEngine(host) {
  packetLength_ = host_.video->blockLength;
  stepsPerCommand_ = FastSegmentPlan::StepsPerCommand(packetLength_);
  segments_ = PlanFastSegments(grid_.startIndex, grid_.stopIndex, grid_.imageLead, stepsPerCommand_);
  AllocateTraces(bins_.sweepLength);
  if (segments_.lowSteps > 0) {
    const int storeValues = FastSweepPlan::kLowFreqBuffers * fftSize_;
    storeMin_ = std::make_unique<float[]>(storeValues);
    storeMax_ = std::make_unique<float[]>(storeValues);
    VTippsSet_32f(kNoImage, storeMin_.get(), storeValues);
    VTippsSet_32f(kNoImage, storeMax_.get(), storeValues);
    MakeLowFreqTuners();
  }

  running_ = true;
  worker_ = std::thread(&FastSweepEngine::Start, this);
}

FastSweepEngine::~FastSweepEngine() { StopWorker(); }

float* FastSweepEngine::StoreMin(int buffer) const {
  if (buffer < 0 || buffer >= FastSweepPlan::kLowFreqBuffers) return nullptr;
  return storeMin_.get() + buffer * fftSize_;
}

float* FastSweepEngine::StoreMax(int buffer) const {
  if (buffer < 0 || buffer >= FastSweepPlan::kLowFreqBuffers) return nullptr;
  return storeMax_.get() + buffer * fftSize_;
}

void FastSweepEngine::Start() {
  SetUpLevels();

  const std::size_t count = segments_.segments.size();
  std::size_t segment = 0;
  while (running_) {
    if (segment == 0) {
      // Released by the destructor: end without starting another sweep.
      if (!handoff_.TakeRequest()) break;
      handoff_.BeginSweep();
      if (segments_.lowSegments > 0) {
        SweepLF();
        // These slots stand for the low steps; never read as images.
        writeSlot_ = (writeSlot_ + segments_.lowSteps) % kRingSlots;
        segment = segments_.lowSegments;
      }
    }
    bool placed = false;
    if (segment < count) placed = RunSegment(segments_.segments[segment++]);
    if (segment >= count) {
      segment = 0;
      stepCounter_ = writeSlot_ = imageSlot_ = 0;
    }
    if (placed) handoff_.Report();
  }
  // A getter waiting for a report learns that none comes.
  handoff_.Report();
}

bool FastSweepEngine::RunSegment(const FastSegmentPlan::Segment& segment) {
  if (segment.steps == 0) return false;
  if (segments_.Skipped(segment)) {
    // Neither image nor measured steps: the ring only keeps their places.
    writeSlot_ = (writeSlot_ + segment.steps) % kRingSlots;
    return false;
  }
  host_.usb->SendFastSweepCommand(segment.firstIndex, segment.firstIndex + segment.steps - 1, false, packetLength_);
  bool placed = false;
  for (int r = 0; r < segment.steps; ++r) {
    const int stepIndex = segment.firstIndex + r;
    const bool read = host_.usb->GetPartialData(Slot(writeSlot_), packetLength_) == 1;
    placed = MeasureStep(read, stepIndex, [&] { ImageFromLowFreqStore(stepIndex); }).placed || placed;
  }
  return placed;
}

void FastSweepEngine::ImageFromLowFreqStore(int stepIndex) {
  // A one-bin trace has no halves for the store to hold: the step is its own
  // image.
  if (fftSize_ == 1) {
    VTippsCopy_32f(primaryMin_.get(), imageMin_.get(), fftSize_);
    VTippsCopy_32f(primaryMax_.get(), imageMax_.get(), fftSize_);
    return;
  }
  const int buffer = stepIndex - FastSweepPlan::kLowFreqImageBase;
  const float* storeMin = StoreMin(buffer);
  const float* storeMax = StoreMax(buffer);
  if (storeMin == nullptr) {
    // Beyond the store (a start within 40 kHz of 0 Hz): no image, so the
    // primary measurement stands.
    VTippsSet_32f(kNoImage, imageMin_.get(), fftSize_);
    VTippsSet_32f(kNoImage, imageMax_.get(), fftSize_);
    return;
  }
  const float gain = static_cast<float>(FastSweepPlan::kLowFreqImageGainDb);
  VTippsAddC_32f(storeMin, gain, imageMin_.get(), fftSize_);
  VTippsAddC_32f(storeMax, gain, imageMax_.get(), fftSize_);
}

void FastSweepEngine::SweepLF() {
  host_.usb->SetModulus100();
  const int half = fftSize_ / 2;
  const int upper = fftSize_ - half;
  // The low segments run downwards from index 133 - k + their count - 1,
  // each from where the previous one ended; buffer index v counts the
  // packets from 80 - k up. Store buffer b takes its lower half from packet
  // b and its upper half from packet b + 1. The run reads k packets, one per
  // low step: the upper half of buffer 79 (the image of step 133) comes from
  // no packet and keeps the no-image mark it was made with, and with k = 81
  // packet -1 has no buffer.
  int base = FastSweepPlan::kHighestLowFreqImage - segments_.lowSteps;
  int v = FastSweepPlan::kLowFreqBuffers - segments_.lowSteps;
  for (int s = 0; s < segments_.lowSegments; ++s) {
    const int steps = segments_.segments[s].steps;
    host_.usb->SendFastSweepCommand(base + steps - 1, base, true, packetLength_);
    for (int r = 0; r < steps; ++r, ++v) {
      if (host_.usb->GetPartialData(Slot(0), packetLength_) != 1) usbError_ = true;
      MeasureLowFreqPacket();
      if (float* min = StoreMin(v - 1)) {
        VTippsCopy_32f(primaryMin_.get() + half, min + half, upper);
        VTippsCopy_32f(primaryMax_.get() + half, StoreMax(v - 1) + half, upper);
      }
      if (float* min = StoreMin(v)) {
        VTippsCopy_32f(imageMin_.get(), min, half);
        VTippsCopy_32f(imageMax_.get(), StoreMax(v), half);
      }
    }
    base += steps;
  }
}

kqStatus FastSweepEngine::GetSweep(float* min, float* max) {
  // Held across the calls: the loop reads the engine between them, which
  // the destructor must not free meanwhile.
  const kq::GetterGate::Scope scope(handoff_.Callers());
  int start = 0;
  int stop = 0;
  for (;;) {
    const int previous = stop;
    const kqStatus status = GetPartialSweep(min, max, &start, &stop);
    if (status < 0) return status;
    if (stop >= bins_.sweepLength || stop <= previous) return kqNoError;
  }
}

kqStatus FastSweepEngine::GetSweep(double* /*min*/, double* /*max*/) { return kqNoError; }

}  // namespace kqarm
