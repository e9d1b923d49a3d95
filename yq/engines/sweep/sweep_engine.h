#pragma once

// YqSweepEngine: what the device sees of its sweep engine. yqGetSweep runs
// StartSweep, then FinishSweep, for each sweep the client asks for.
//
// An engine stops and joins its threads in its destructor.

#include <cstdint>

#include "yq/core/yq_api.h"

class YqSweepEngine {
 public:
  YqSweepEngine() = default;
  virtual ~YqSweepEngine() = default;
  YqSweepEngine(const YqSweepEngine&) = delete;
  YqSweepEngine& operator=(const YqSweepEngine&) = delete;

  // Queues one sweep.
  virtual YqStatus StartSweep() = 0;
  // Waits for it and writes the non-null traces (the plan's sweepSize points
  // each) and its time (ns since 1970). The transport's status first, then
  // yqFramingErr, then the warnings.
  virtual YqStatus FinishSweep(float* sweepMin, float* sweepMax, int64_t* timestamp) = 0;
};
