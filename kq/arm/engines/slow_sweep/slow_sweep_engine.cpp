#include "kq/arm/engines/slow_sweep/slow_sweep_engine.h"

#include "kq/arm/core/transport/device_interface.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"

namespace kqarm {

SlowSweepEngine::SlowSweepEngine(const EngineHost& host) : BasicSlowSweepEngine(host) { StartWorker(); }

SlowSweepEngine::~SlowSweepEngine() {
  // The worker may be waiting for a request rather than on the unit.
  running_ = false;
  sweepRequest_.Release();
  StopWorker();
}

void SlowSweepEngine::Start() {
  passes_.SetUpUnit();
  while (running_) {
    // Released by the destructor: end without measuring.
    if (!sweepRequest_.Take() || !running_) break;
    if (MeasurePass(passes_.primary) && host_.settings->reject && running_) {
      passes_.SetupSweep(passes_.secondary);
      // The next primary capture must find the primary set-up.
      if (MeasurePass(passes_.secondary)) passes_.SetupSweep(passes_.primary);
    }
    sweepReady_.Post();
  }
  // A getter that asked for a sweep learns that none comes.
  sweepReady_.Post();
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
