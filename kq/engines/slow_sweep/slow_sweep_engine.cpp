#include "kq/engines/slow_sweep/slow_sweep_engine.h"

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/video_proc.h"

namespace kq {

SlowSweepEngine::SlowSweepEngine(const EngineHost& host)
    : BasicSlowSweepEngine(host), outMin_(plan_.fftSize), outMax_(plan_.fftSize) {
  StartWorker();
}

SlowSweepEngine::~SlowSweepEngine() {
  StopWorker();
  host_.usb->SetLOStateUnknown();
}

double SlowSweepEngine::GetIFFreq(int index) const { return plan_.IFFreq(index); }

void SlowSweepEngine::Start() {
  passes_.SetUpUnit();
  while (running_) {
    if (MeasurePass(passes_.primary) && host_.settings->reject && running_) {
      passes_.SetupSweep(passes_.secondary);
      // The next primary capture must find the primary set-up.
      if (MeasurePass(passes_.secondary)) passes_.SetupSweep(passes_.primary);
    }
    PublishSweep();
  }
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
    CopyTrace(outMin_.get(), min, plan_.sweepLength);
    CopyTrace(outMax_.get(), max, plan_.sweepLength);
  }
  return usbError_ ? kqUSBCommErr : kqNoError;
}

}  // namespace kq
