#pragma once

// IQSweepListEngineInterface: what the device sees of its I/Q sweep-list engine
// (iq_sweep_list_engine.h), for the zrIQSweepList exports.

#include <cstdint>

#include "zr/core/zr_api.h"

namespace zr {

class IQSweepListEngineInterface {
 public:
  IQSweepListEngineInterface() = default;
  // Stops and joins the transfer thread; waiters of unfinished positions
  // are woken.
  virtual ~IQSweepListEngineInterface() = default;
  IQSweepListEngineInterface(const IQSweepListEngineInterface&) = delete;
  IQSweepListEngineInterface& operator=(const IQSweepListEngineInterface&) = delete;

  // The linear level correction of each step.
  virtual ZrStatus GetCorrections(float* dst) const = 0;
  // One whole sweep on position 0.
  virtual ZrStatus GetSweep(void* dst, int64_t* timestamps) = 0;
  virtual ZrStatus StartSweep(int position, void* dst, int64_t* timestamps) = 0;
  // Waits for the sweep on the position; its status.
  virtual ZrStatus FinishSweep(int position) = 0;
};

}  // namespace zr
