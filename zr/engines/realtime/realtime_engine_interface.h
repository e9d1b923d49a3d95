#pragma once

// What passes between a Device and its real-time engine: the engine
// interface through which the device owns its current real-time engine
// (hardware or software: hw_realtime_engine.h, sw_realtime_engine.h) and
// fetches frames for zrGetRealTimeFrame, and the frame status both report. The plan record the
// plans (realtime_plan.h) hand to the engine they build is shared with the yq
// library (instrument/engines/realtime/realtime_setup.h), as is the frame wait
// (kRealTimeFrameWaitMs, instrument/engines/realtime/realtime_slot.h).
//
// The engines reach the device through SweepEngineHost (sweep_engine_host.h:
// aux blocks, the status and GPS readers, the sync flag), which Device
// implements for every engine, and the unit through its DeviceInterface.

#include <atomic>
#include <cstdint>

#include "zr/core/transport/device_interface.h"
#include "zr/core/settings/device_records.h"
#include "zr/core/zr_api.h"
#include "instrument/engines/realtime/realtime_setup.h"
#include "instrument/engines/realtime/realtime_slot.h"
#include "zr/engines/sweep/sweep_engine_host.h"

namespace zr {

class RealTimeEngineInterface {
 public:
  RealTimeEngineInterface() = default;
  // Stops the unit's real-time processing and joins the engine's threads.
  virtual ~RealTimeEngineInterface() = default;
  RealTimeEngineInterface(const RealTimeEngineInterface&) = delete;
  RealTimeEngineInterface& operator=(const RealTimeEngineInterface&) = delete;

  // Fills the outputs of `frame` with the next frame in order, waiting while
  // it is being built. The wait is bounded by the unit, not by the host: once
  // the transport reports a failure, a frame not there within
  // kRealTimeFrameWaitMs gives that status; while the unit streams, a host
  // slower than the stream still gets its frame (late, with the loss
  // reported), never a lost connection. Statuses, first that applies: -8
  // once the engine is stopping (nothing written); the transport's status;
  // then RealTimeFrameStatus.
  virtual ZrStatus GetFrame(RealTimeFrame* frame) = 0;
  // Any thread, while GetFrame may wait on another (an abort): ends that
  // wait (it returns -8, which the caller reports as aborted) and the
  // engine's streaming. Frees nothing; the engine is destroyed next, once
  // the fetch has returned.
  virtual void Interrupt() = 0;
};

// Status of a frame handed out by either engine, first that applies: the
// transport's status; -11 when the last aux block was out of step; 3 when
// data were lost since the last frame, else 2 on an ADC overflow, else 4
// while the temperature has drifted since the configuration, else 0. Both
// warning flags (set by the transfer thread) are cleared unless the
// transport failed, so each loss or overflow is reported once.
inline ZrStatus RealTimeFrameStatus(SweepEngineHost& device, const DeviceInterface& transport,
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

}  // namespace zr
