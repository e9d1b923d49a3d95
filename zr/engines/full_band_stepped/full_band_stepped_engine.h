#pragma once

// FullBandSteppedEngine: replays a prepared full-band capture, one command
// packet per LO step, and hands the caller each step's block of I/Q samples
// as complex floats, one step after the other.
//
// A capture: StartAcquisition wakes the acquisition thread, which keeps up to
// 32 steps in flight on the transport's 32 slots (each slot's data transfer is
// begun before its command packet goes out), finishes them in order and
// converts every complete block (16-bit I/Q, full scale 32768) into the result
// buffer; FinishAcquisition waits for it and copies the result out.
//
// Threading: one acquisition thread per engine, started by the constructor and
// joined by the destructor; it owns every slot of the transport from a start
// to the end of that capture, so the caller uses no slot meanwhile. Start and
// finish run on the caller's thread; the start and done semaphores hand a
// capture over and back, and publish the result buffer and the failure flag
// with them. Calls on one engine must not overlap.

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/full_band_stepped/full_band_stepped_engine_interface.h"

namespace zr {

class DeviceInterface;

// The geometry of one capture.
struct FullBandConfig {
  int32_t steps;           // 1..64, one command packet each
  int32_t pointsPerStep;   // samples delivered per step
  int32_t roundedSamples;  // samples per step rounded up to a multiple of 8192
  int32_t segments;        // 2048-sample segments fetched per step
  int32_t transferBytes;   // roundedSamples x 4 (16-bit I and Q)
};

class FullBandSteppedEngine final : public FullBandSteppedEngineInterface {
 public:
  static constexpr int kTransferTimeoutMs = 2000;

  // Copies the list (one packet per step) and the configuration, sizes the
  // result buffer and starts the acquisition thread. Throws std::bad_alloc
  // when the buffer cannot be had, std::system_error when the thread cannot.
  FullBandSteppedEngine(DeviceInterface& transport, const CommandList& list, FullBandConfig config);
  // Lets a capture in flight end (each transfer ends within its time-out),
  // then stops and joins the thread.
  ~FullBandSteppedEngine() override;

  // Starts one capture: 0, or -1002 when one is started and not yet finished.
  ZrStatus StartAcquisition() override;

  // Blocks until the started capture is done, then writes steps x
  // pointsPerStep complex floats (interleaved) into dst. With 32767 or more
  // points per step, the points from 32766 on repeat point 32765 in every
  // step: a full 32768-sample block does not end in valid samples.
  // Returns 0; -1002 without a started capture (at once); or, when a step's
  // transfers went bad or the transport had failed before, the transport's
  // status (-6) with nothing written, never blocks of an earlier capture.
  ZrStatus FinishAcquisition(float* dst) override;

 private:
  void AcquisitionLoop();
  void RunCapture();
  // Converts a finished step's block when it is complete; notes the failure
  // otherwise.
  void TakeStep(int step, int slot);

  static constexpr int kLastValidPoint = 32765;

  DeviceInterface& transport_;
  const CommandList list_;
  const FullBandConfig config_;

  std::atomic<bool> running_{true};
  std::atomic<bool> busy_{false};
  // Written by the thread during a capture, read by the finish after the done
  // semaphore.
  bool captureFailed_ = false;
  DSP::Vector<Cplx32f> result_;

  // Counting, not binary: the destructor may post while a start is still pending.
  std::counting_semaphore<> start_{0};
  std::counting_semaphore<> done_{0};
  std::thread thread_;
};

}  // namespace zr
