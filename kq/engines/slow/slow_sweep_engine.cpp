#include "kq/engines/slow/slow_sweep_engine.h"

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/usb_interface.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/video_proc.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

// Captures up to this long come in one piece; longer ones stream in packets.
constexpr int kLongestSingleCapture = 65536;
constexpr int kStreamPacket = USBInterface::kStreamPacketSamples;

}  // namespace

SlowSweepEngine::SlowSweepEngine(Settings* settings, FFT* fft, USBInterface* usb, Corrections* corrections,
                                 VideoProc* video, SweepInfo* info)
    : SlowSweepGetters(settings, fft, usb, corrections, video, info), passes_(settings_, corrections_, usb_, &plan_) {
  PlanSweep();
  // The clock switch goes out last: nothing after it can fail.
  if (plan_.alternateClock) usb_->SwitchClockTo(SlowSweepPlan::kAlternateClock);
  running_ = true;
  worker_ = std::thread(&SlowSweepEngine::Start, this);
  SetThreadPriorityRealTime(worker_);
}

SlowSweepEngine::~SlowSweepEngine() {
  running_ = false;
  sweepReady_.Release();
  callers_.WaitUntilEmpty();
  if (worker_.joinable()) worker_.join();
  if (plan_.alternateClock) usb_->SwitchClockTo(SlowSweepPlan::kNormalClock);
  usb_->SetModulus100();
  usb_->SetLOStateUnknown();
}

double SlowSweepEngine::GetIFFreq(int index) const { return plan_.IFFreq(index); }

void SlowSweepEngine::PlanSweep() {
  plan_ = SlowSweepPlan::Make(*settings_, *corrections_, usb_->Tuner(), fft_->fftSize);
  fftSize_ = plan_.fftSize;
  captureLength_ = video_->blockLength;
  sweepLength_ = plan_.sweepLength;
  binOffset_ = plan_.binOffset;
  info_->binSize = plan_.binSize;
  info_->sweepLength = sweepLength_;
  info_->startFreq = plan_.startFreq;

  capture_ = AlignedArray<Ipp64fc>(captureLength_ + kStreamPacket);
  outMin_ = AlignedArray<double>(fftSize_);
  outMax_ = AlignedArray<double>(fftSize_);
  PreparePass(passes_.primary, plan_.primary);
  PreparePass(passes_.secondary, plan_.secondary);
}

void SlowSweepEngine::PreparePass(Pass& pass, const SlowSweepPlan::Pass& plan) {
  pass.plan = &plan;
  pass.tuner = std::make_unique<Tuner>(captureLength_, plan.shift / plan_.sampleRate, 0.0);
  pass.min = AlignedArray<double>(fftSize_);
  pass.max = AlignedArray<double>(fftSize_);
  pass.correction = AlignedArray<double>(fftSize_);
}

void SlowSweepEngine::Start() {
  passes_.SetUpUnit();
  while (running_) {
    if (MeasurePass(passes_.primary) && settings_->reject && running_) {
      passes_.SetupSweep(passes_.secondary);
      // The next primary capture must find the primary set-up.
      if (MeasurePass(passes_.secondary)) passes_.SetupSweep(passes_.primary);
    }
    PublishSweep();
  }
}

bool SlowSweepEngine::MeasurePass(Pass& pass) {
  IQSample* samples = AsSamples(capture_.get());
  const int result =
      captureLength_ <= kLongestSingleCapture
          ? usb_->GetSomeData(samples, captureLength_)
          : usb_->FillHeapData(samples, (captureLength_ + kStreamPacket - 1) / kStreamPacket * kStreamPacket);
  if (result != 0) {
    usbError_ = true;
    running_ = false;
    return false;
  }
  pass.tuner->Tune_I(capture_.get());
  video_->Process(capture_.get(), pass.min.get(), pass.max.get(), pass.plan->conjugate);
  return true;
}

void SlowSweepEngine::PublishSweep() {
  // A cycle whose capture failed leaves the last good sweep in place: its
  // traces hold nothing new, and correcting them again would shift them.
  if (!usbError_) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    passes_.CorrectAndMerge(outMin_.get(), outMax_.get());
  }
  sweepReady_.Post();
}

template <typename T>
kqStatus SlowSweepEngine::TakeSweep(T* min, T* max) {
  const GetterGate::Scope scope(callers_);
  if (usbError_) return kqUSBCommErr;
  // Woken without a sweep only once the worker has stopped (a failed
  // capture, or the destructor): the last sweep is handed over as it stands.
  sweepReady_.Take();
  {
    std::lock_guard<std::mutex> lock(traceMutex_);
    CopyTrace(outMin_.get(), min, sweepLength_);
    CopyTrace(outMax_.get(), max, sweepLength_);
  }
  return usbError_ ? kqUSBCommErr : kqNoError;
}

}  // namespace kq
