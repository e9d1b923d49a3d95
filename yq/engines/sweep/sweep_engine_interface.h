#pragma once

// SweepEngineInterface: what the device sees of its sweep engine. yqGetSweep runs
// StartSweep, then FinishSweep, for each sweep the client asks for.
//
// An engine stops and joins its threads in its destructor.

#include <cstdint>

#include "yq/core/yq_api.h"

namespace yq {

class SweepEngineInterface {
 public:
  SweepEngineInterface() = default;
  virtual ~SweepEngineInterface() = default;
  SweepEngineInterface(const SweepEngineInterface&) = delete;
  SweepEngineInterface& operator=(const SweepEngineInterface&) = delete;

  // Queues one sweep whose non-null traces (the plan's sweepSize points each)
  // are written as its steps are processed: they must stay until
  // FinishSweep returns.
  virtual YqStatus StartSweep(float* sweepMin, float* sweepMax) = 0;
  // Waits for it and writes its time (ns since 1970). The transport's status
  // first, then yqFramingErr, then the warnings.
  virtual YqStatus FinishSweep(int64_t* timestamp) = 0;
  // Any thread, while FinishSweep may wait on another (an abort): stops the
  // engine's acquisition, so that a FinishSweep under way or later returns
  // yqAbortedErr soon (after the transfer or step under way). Frees
  // nothing; the engine takes no more sweeps and is destroyed next, once
  // the waiting call has returned. True when a sweep was cut short: the unit
  // may still send data its packets asked for, and the stream must be
  // brought back in step before it is read again.
  virtual bool Interrupt() = 0;
};

}  // namespace yq
