#pragma once

// SweepEngineInterface: what the device sees of its sweep engine, whichever plan
// built it (normal: sweep_engine.h; fast: fast_sweep_engine.h; narrow span:
// narrow_sweep_engine.h), for the sweep exports and the queue positions.

#include <cstdint>

#include "zr/core/zr_api.h"

namespace zr {

class SweepEngineInterface {
 public:
  SweepEngineInterface() = default;
  // Stops and joins the engine's threads. Sweeps still queued are abandoned:
  // finish them first (Device::DestroyEngines does).
  virtual ~SweepEngineInterface() = default;
  SweepEngineInterface(const SweepEngineInterface&) = delete;
  SweepEngineInterface& operator=(const SweepEngineInterface&) = delete;

  // A sweep is queued on some position and not yet finished.
  virtual bool HasActiveSweeps() const = 0;
  // Queues a sweep on position 0..15 (see each engine for its statuses).
  virtual ZrStatus StartSweep(int position) = 0;
  // Waits for the sweep on the position and writes its trace and time.
  virtual ZrStatus FinishSweep(int position, float* min, float* max, int64_t* time) = 0;
  // Any thread, while FinishSweep may wait on another (an abort): stops the
  // engine's acquisition, so that a FinishSweep under way or later returns
  // zrAbortedErr soon (after the transfer or step under way). Frees
  // nothing; the engine takes no more sweeps and is destroyed next, once
  // the waiting call has returned. True when a sweep was cut short: the unit
  // may still send data its packets asked for, and the stream must be
  // brought back in step before it is read again.
  virtual bool Interrupt() = 0;
  // The GPIO state set before each later sweep on the position: the fast
  // sweep only; -8 for the others.
  virtual ZrStatus QueueGPIO(int /*position*/, uint8_t /*state*/) { return zrInvalidConfigurationErr; }
};

}  // namespace zr
