/*
 * Runs broadband sweeps on a worker thread that the constructor starts. Device types 1 and 2 take
 * the KQ10 path written out here, other types the base's KQ30 loop. On the KQ10 path a getter's
 * request reaches the worker through handoff_; the worker reads two step sequences, converts them
 * to levels, merges these into 1 MHz bins and smooths the bins into the trace. Front-end set-up
 * runs first because it picks the attenuator index that the sweep and its corrections use.
 */
#include "kq/engines/broadband_sweep/broadband_sweep_engine.h"

#include <algorithm>
#include <cmath>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

// KQ10 detector: dB per count and offset.
constexpr double kKQ10DbPerCount = 0.13427734375;
constexpr double kKQ10OffsetDb = -77.0;
constexpr int kKQ10LowestStepMHz = 150;
constexpr int kKQ10StartMarginMHz = 12;
constexpr int kKQ10StopMarginMHz = 15;
constexpr double kSmoothing[9] = {0.04, 0.08, 0.12, 0.16, 0.2, 0.16, 0.12, 0.08, 0.04};
constexpr int kSmoothingHalf = 4;

// The KQ10 step range of a sweep, in MHz.
struct KQ10Steps {
  int first;
  int last;
  int Count() const { return (last - first) / 3; }
};

// For 1000 to 1100 MHz, first is 988 and end 1115; the remainder of 127 / 3 pulls last back to
// 1114, so Count() is exactly 42 steps.
KQ10Steps KQ10StepRange(double startHz, double stopHz) {
  int first = static_cast<int>(startHz / 1e6 - kKQ10StartMarginMHz);
  if (first <= kKQ10LowestStepMHz - 1) first = kKQ10LowestStepMHz;
  const int end = static_cast<int>(stopHz / 1e6 + kKQ10StopMarginMHz);
  return {first, end - (end - first) % 3};
}

}  // namespace

BroadbandSweepEngine::BroadbandSweepEngine(const EngineHost& host) : BasicBroadbandSweepEngine(host) {
  deviceType_ = host_.usb->DeviceType();
  const KQ10Steps kq10 = KQ10StepRange(host_.settings->startFreq, host_.settings->stopFreq);
  kq10MaxSteps_ = std::max(1, kq10.Count());
  // The KQ10 path reads its whole range into the replies at once.
  AllocateArrays(std::max(LongestSegment(), kq10MaxSteps_));
  levelsA_ = AlignedArray<double>(kq10MaxSteps_);
  levelsB_ = AlignedArray<double>(kq10MaxSteps_);
  combined_ = AlignedArray<double>(sweepLength_);

  // The arrays and this flag must be ready before the thread starts, as Start10 leaves its loop
  // once running_ is false.
  running_ = true;
  worker_ = std::thread([this] { Start(); });
  instrument::SetThreadPriorityRealTime(worker_);
}

// The worker has to stop here, not in the base's destructor: the level arrays it writes belong to
// this class and would already be gone.
BroadbandSweepEngine::~BroadbandSweepEngine() { StopWorker(); }

// ------------------------------------------------------------------ worker

void BroadbandSweepEngine::Start() {
  SetUpFrontEnd([this] { GenerateAutoCorrections(); });
  if (deviceType_ == 1 || deviceType_ == 2) {
    Start10();
  } else {
    RunKQ30Sweeps();
  }
}

void BroadbandSweepEngine::GenerateAutoCorrections() {
  const double ref = host_.settings->refLevel;
  host_.settings->attenInUse = BroadbandAutoAttenIndex(ref);
  if (deviceType_ != 1 && deviceType_ != 2) return;
  double temperature = 0.0;
  host_.usb->ReadTemp(&temperature);
  host_.settings->preamp = ref <= -19.9;
  host_.usb->PreampOnOff(host_.settings->preamp ? 1 : 0);
  host_.corrections->Config(temperature, host_.settings->preamp);
  // Replaces the KQ30 index set above: a reference level of 7 dBm gives 2 here, where the KQ30
  // rule gives 3.
  host_.settings->attenInUse = ref > 10.0 ? 3 : ref > 5.0 ? 2 : ref > 0.0 ? 1 : 0;
}

void BroadbandSweepEngine::ReadSegment(int first, std::uint8_t* reply, int readings) {
  if (!ReadBroadbandSegment(*host_.usb, first, readings, reply)) usbError_ = true;
}

void BroadbandSweepEngine::Start10() {
  // The KQ10 sweep runs on the high band at the first IF.
  host_.usb->SetBand(1);
  host_.usb->SelectIFFreq(0, 1);
  host_.usb->SetAtten(host_.settings->attenInUse * host_.usb->AttenStepDb());
  while (running_) {
    if (!handoff_.TakeRequest()) return;
    MeasureKQ10Sweep();
    // Permission comes before publication; otherwise a returning getter could ask too early, post
    // no request and wait for a sweep nobody starts.
    handoff_.AllowNextSweep();
    handoff_.Publish();
  }
}

void BroadbandSweepEngine::MeasureKQ10Sweep() {
  const KQ10Steps range = KQ10StepRange(host_.settings->startFreq, host_.settings->stopFreq);
  // The arrays were sized from the settings at construction, so the cap keeps a range that has
  // grown since within them.
  const int steps = std::min(range.Count(), kq10MaxSteps_);
  // The whole range in one segment each (last - first is 3 x steps).
  ReadSegment(range.first, highReply_.get(), steps);
  ReadSegment(range.first + 1, lowReply_.get(), steps);
  for (int i = 0; i < steps; ++i) {
    // The correction follows the bin the step serves, counted from the start.
    const double g = host_.corrections->GetCorrectionAt(host_.settings->startFreq + 3e6 * i, host_.settings->attenInUse,
                                                        1, 1, 0.0, 1);
    levelsA_[i] = BroadbandReadingAt(highReply_.get(), i) * kKQ10DbPerCount + g + kKQ10OffsetDb;
    levelsB_[i] = BroadbandReadingAt(lowReply_.get(), i) * kKQ10DbPerCount + g + kKQ10OffsetDb;
  }
  CombineKQ10Bins(range.first, steps);
  // The lock covers just the step that writes the trace, so getters are not held up during the USB
  // reads.
  std::lock_guard<std::mutex> lock(handoff_.CopyOutMutex());
  SmoothKQ10Trace();
}

void BroadbandSweepEngine::CombineKQ10Bins(int firstStepMHz, int steps) {
  if (steps <= 0) return;
  // Neighbours beyond the readings returned take the nearest reading.
  auto at = [steps](const double* levels, int k) { return levels[std::clamp(k, 0, steps - 1)]; };
  const double startMHz = host_.settings->startFreq / 1e6;
  const double origin = firstStepMHz + 1;
  for (int j = 0; j < sweepLength_; ++j) {
    const double x = j + startMHz + 1.0;
    const int k = static_cast<int>(std::floor((x - origin) / 3.0 + 0.5));
    // The higher of two neighbouring steps stands for each side, and the lower side wins, so a
    // response on one side only is dropped. With start 1000 and first step 988, bin 0 has k = 4
    // and compares steps 988 and 991 with 1009 and 1012.
    const double a = std::min(std::max(at(levelsA_.get(), k - 3), at(levelsA_.get(), k - 4)),
                              std::max(at(levelsA_.get(), k + 3), at(levelsA_.get(), k + 4)));
    const int kb = std::max(0, static_cast<int>(std::floor((x - 1.0 - origin) / 3.0 + 0.5)));
    const double b = std::min(std::max(at(levelsB_.get(), kb - 3), at(levelsB_.get(), kb - 4)),
                              std::max(at(levelsB_.get(), kb + 3), at(levelsB_.get(), kb + 4)));
    combined_[j] = std::max(a, b);
  }
}

void BroadbandSweepEngine::SmoothKQ10Trace() {
  for (int j = 0; j < sweepLength_; ++j) {
    // Nine bins at each end stay unsmoothed, so a trace of 18 bins or fewer is copied as it is.
    // The weights sum to 1, which keeps a flat level unchanged.
    if (j < 2 * kSmoothingHalf + 1 || j >= sweepLength_ - (2 * kSmoothingHalf + 1)) {
      trace_[j] = combined_[j];
      continue;
    }
    double sum = 0.0;
    for (int t = -kSmoothingHalf; t <= kSmoothingHalf; ++t) sum += kSmoothing[t + kSmoothingHalf] * combined_[j + t];
    trace_[j] = sum;
  }
}

}  // namespace kq
