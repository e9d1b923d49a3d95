#pragma once

// What passes between a ZrDevice and its real-time engine: the engine
// interface through which the device owns its current real-time engine
// (hardware or software, realtime_hw.h, realtime_sw.h) and fetches frames for
// zrGetRealTimeFrame, and the plan record the plans (realtime_plan.h) hand to
// the engine they build.
//
// The engines reach the device through SweepDevice (sweep_controller_device.h:
// aux blocks, the status and GPS readers, the sync flag), which ZrDevice
// implements for every engine, and the unit through its DeviceInterface.

#include <atomic>
#include <cstdint>

#include "zr/core/transport/device_interface.h"
#include "zr/core/settings/device_records.h"
#include "zr/core/zr_api.h"
#include "zr/engines/sweep/sweep_controller_device.h"

// The plan record of both engines (ten 32-bit fields).
struct RealTimeSetup {
  float windowGainDb = 0.0f;  // hardware: 20 log10(N / sum of the window); software 0
  float fftGainDb = 0.0f;     // hardware: 6.02 log2(N / 2048); software 0
  int32_t fftSize = 0;        // N: 512..16384 hardware, 128..65536 software
  int32_t zeroPad = 0;        // N minus the window length
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  // First FFT bin of trace point 0 in the half-swapped spectrum (bin 0 at the
  // low edge of the captured band); hardware: modulo 65536.
  int32_t startBin = 0;
  int32_t binsPerColumn = 1;  // D, a power of two: trace points per image column
  int32_t startColumn = 0;    // software: startBin / D; hardware 0
  int32_t fftsPerFrame = 0;   // F, hardware: trunc(2 x bin width / 30); software 0 (computed)
};
static_assert(sizeof(RealTimeSetup) == 40);

class RealTimeInterface {
 public:
  RealTimeInterface() = default;
  // Stops the unit's real-time processing and joins the engine's threads.
  virtual ~RealTimeInterface() = default;
  RealTimeInterface(const RealTimeInterface&) = delete;
  RealTimeInterface& operator=(const RealTimeInterface&) = delete;

  // Fills the outputs of `frame` with the next frame in order, waiting while
  // it is being built. The wait is bounded by the unit, not by the host: once
  // the transport reports a failure, a frame not there within
  // kRealTimeFrameWaitMs gives that status; while the unit streams, a host
  // slower than the stream still gets its frame (late, with the loss
  // reported), never a lost connection. Statuses, first that applies: -8
  // once the engine is stopping (nothing written); the transport's status;
  // then RealTimeFrameStatus.
  virtual ZrStatus GetFrame(ZrRealTimeFrame* frame) = 0;
};

// How long GetFrame waits for a frame before it looks at the transport's
// status (ms): longer than a transfer time-out (2000 ms), so that a unit
// that stopped answering shows there by then.
inline constexpr int kRealTimeFrameWaitMs = 5000;

// Status of a frame handed out by either engine, first that applies: the
// transport's status; -11 when the last aux block was out of step; 3 when
// data were lost since the last frame, else 2 on an ADC overflow, else 4
// while the temperature has drifted since the configuration, else 0. Both
// warning flags (set by the transfer thread) are cleared unless the
// transport failed, so each loss or overflow is reported once.
inline ZrStatus RealTimeFrameStatus(SweepDevice& device, const DeviceInterface& transport,
                                    std::atomic<bool>& adcOverflow, std::atomic<bool>& dataLoss) {
  const ZrStatus transfer = transport.TransferStatus();
  if (transfer != zrNoError) return transfer;
  ZrStatus status = zrNoError;
  if (adcOverflow.exchange(false, std::memory_order_relaxed)) {
    status = zrAdcOverflow;
  } else if (device.StatusReader().TemperatureDrift()) {
    status = zrTempDrift;
  }
  if (dataLoss.exchange(false, std::memory_order_relaxed)) status = zrUncalData;
  return device.HasSyncIssues() ? zrSyncErr : status;
}
