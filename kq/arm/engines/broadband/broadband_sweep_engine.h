#pragma once

// The ARM build's broadband sweep engine: wide spans at a wide resolution
// bandwidth on the KQ30 models (the device builds it for no other), measured
// with the firmware's broadband detector instead of I/Q captures. The sweep
// plan, the points and the 1 MHz bins are the kq engine's
// (kq/engines/broadband/broadband_points.h), kept in single precision here.
//
// On demand: a getter requests a sweep and waits for the next publication;
// the worker measures one segment (high-gain, then low-gain 'B' readings),
// completes the points whose partner steps 2p further on are in, rebuilds
// the whole trace and publishes it, so the first call of a new engine returns
// with only the first segment measured and the rest of the trace at -200 dBm.
// A reply that comes short sets the USB-error flag: every later getter result
// is -11 (data are still delivered, the missing readings as zero).
//
// Threading: one worker at the default scheduling; getters on the caller's
// thread. The hand-off's copy-out lock guards the trace: the worker rebuilds
// it and the getters copy it under that lock. The destructor releases a waiting getter and waits
// for it to leave before the arrays go.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "kq/arm/engines/shared/sweep_engine.h"
#include "kq/engines/broadband/broadband_handoff.h"
#include "kq/engines/broadband/broadband_plan.h"
#include "kq/engines/broadband/broadband_points.h"

namespace kqarm {

class BroadbandSweepEngine : public SweepEngine {
 public:
  // Plans the sweep from the settings, fills SweepInfo, allocates and starts
  // the worker, which programs the unit and waits for the first request.
  BroadbandSweepEngine(Settings* settings, FFT* fft, USBInterface* usb, Corrections* corrections,
                       VideoProc* video, SweepInfo* info);
  ~BroadbandSweepEngine() override;

  // 20 ms.
  kqStatus GetSweepTime(int* ms) const override;
  // The next publication into both arrays (no request is posted).
  kqStatus GetSweep(float* min, float* max) override;
  kqStatus GetSweep(double* min, double* max) override;
  // Requests the next sweep when the last one is complete, then the next
  // publication into both arrays: *start = 0, *stop = the sweep length.
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;

  // Callers inside a getter now (a test waits for one to block).
  int GettersInside() const { return handoff_.GettersInside(); }
  const kq::BroadbandPlan& Plan() const { return plan_; }

 private:
  void Start();
  void GenerateAutoCorrections();
  void SetupHardware();

  // The getters' copy of the trace into the caller's arrays.
  template <typename T>
  auto CopyOut(T* min, T* max);

  const kq::BroadbandPlan plan_;
  const int sweepLength_;

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  kq::BroadbandHandoff handoff_{running_, usbError_};

  std::unique_ptr<std::uint8_t[]> highReply_;
  std::unique_ptr<std::uint8_t[]> lowReply_;
  std::unique_ptr<std::uint16_t[]> highReadings_;
  std::unique_ptr<std::uint16_t[]> lowReadings_;
  std::unique_ptr<float[]> points_;
  std::unique_ptr<float[]> trace_;  // guarded by the hand-off's copy-out lock

  std::thread worker_;
};

}  // namespace kqarm
