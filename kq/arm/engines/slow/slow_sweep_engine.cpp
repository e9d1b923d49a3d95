#include "kq/arm/engines/slow/slow_sweep_engine.h"

#include "kq/arm/core/transport/usb_interface.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"
#include "kq/arm/engines/slow/robust_capture.h"
#include "instrument/base/thread_priority.h"

namespace kqarm {
namespace {

// Captures up to this long come in one piece; longer ones stream in packets.
constexpr int kLongestSingleCapture = 65536;
constexpr int kStreamPacket = USBInterface::kStreamPacketSamples;

}  // namespace

SlowSweepEngine::SlowSweepEngine(Settings* settings, FFT* fft, USBInterface* usb, Corrections* corrections,
                                 VideoProc* video, SweepInfo* info)
    : SlowSweepGetters(settings, fft, usb, corrections, video, info), passes_(settings_, corrections_, usb_, &plan_) {
  plan_ = kq::SlowSweepPlan::Make(*settings_, *corrections_, usb_->Tuner(), fft_->fftSize);
  captureLength_ = video_->blockLength;
  info_->binSize = plan_.binSize;
  info_->sweepLength = plan_.sweepLength;
  info_->startFreq = plan_.startFreq;

  capture_ = std::make_unique<Complex32[]>(captureLength_ + kStreamPacket);
  PreparePass(passes_.primary, plan_.primary);
  PreparePass(passes_.secondary, plan_.secondary);

  // The clock switch goes out last: nothing after it can fail.
  if (plan_.alternateClock) usb_->SwitchClockTo(kq::SlowSweepPlan::kAlternateClock);
  running_ = true;
  worker_ = std::thread(&SlowSweepEngine::Start, this);
  SetThreadPriorityRealTime(worker_);
}

SlowSweepEngine::~SlowSweepEngine() {
  running_ = false;
  sweepRequest_.Release();
  sweepReady_.Release();
  callers_.WaitUntilEmpty();
  if (worker_.joinable()) worker_.join();
  if (plan_.alternateClock) usb_->SwitchClockTo(kq::SlowSweepPlan::kNormalClock);
  usb_->SetModulus100();
}

void SlowSweepEngine::PreparePass(Pass& pass, const kq::SlowSweepPlan::Pass& plan) {
  const int n = plan_.fftSize;
  pass.plan = &plan;
  pass.tuner = std::make_unique<Tuner>(captureLength_, static_cast<float>(plan.shift / plan_.sampleRate), 0.f);
  // Zeroed, so that nothing uninitialised is ever handed out.
  pass.min = std::make_unique<float[]>(n);
  pass.max = std::make_unique<float[]>(n);
  pass.correction = std::make_unique<float[]>(n);
}

void SlowSweepEngine::Start() {
  passes_.SetUpUnit();
  while (running_) {
    // Released by the destructor: end without measuring.
    if (!sweepRequest_.Take() || !running_) break;
    if (MeasurePass(passes_.primary) && settings_->reject && running_) {
      passes_.SetupSweep(passes_.secondary);
      // The next primary capture must find the primary set-up.
      if (MeasurePass(passes_.secondary)) passes_.SetupSweep(passes_.primary);
    }
    sweepReady_.Post();
  }
  // A getter that asked for a sweep learns that none comes.
  sweepReady_.Post();
}

int SlowSweepEngine::GetSomeDataRobust(Complex32* buffer, int count) {
  return CaptureRobustly([&] { return usb_->GetSomeData(buffer, count); });
}

bool SlowSweepEngine::MeasurePass(Pass& pass) {
  const int result =
      captureLength_ <= kLongestSingleCapture
          ? GetSomeDataRobust(capture_.get(), captureLength_)
          : usb_->FillHeapData(capture_.get(), (captureLength_ + kStreamPacket - 1) / kStreamPacket * kStreamPacket);
  if (result != 0) {
    usbError_ = true;
    running_ = false;
    return false;
  }
  pass.tuner->Tune_I(capture_.get());
  video_->Process(capture_.get(), pass.min.get(), pass.max.get(), pass.plan->conjugate);
  return true;
}

template <typename T>
kqStatus SlowSweepEngine::TakeSweep(T* min, T* max) {
  const kq::GetterGate::Scope scope(callers_);
  if (usbError_) return kqUSBCommErr;
  sweepRequest_.Post();
  // Woken without a sweep only once the worker has stopped (a failed
  // capture, or the destructor): nothing new is handed out then.
  sweepReady_.Take();
  if (running_) passes_.CorrectAndMerge(min, max);
  return usbError_ ? kqUSBCommErr : kqNoError;
}

}  // namespace kqarm
