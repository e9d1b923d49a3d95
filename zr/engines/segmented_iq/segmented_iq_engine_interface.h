#pragma once

// SegmentedIQEngineInterface: what the device sees of its segmented I/Q capture
// engine (segmented_iq_engine.h), for the zrSegIQ exports.

#include <cstdint>

#include "zr/core/zr_api.h"

namespace zr {

class SegmentedIQEngineInterface {
 public:
  SegmentedIQEngineInterface() = default;
  // Stops the acquisition thread (abandoning the capture it follows) and
  // joins it.
  virtual ~SegmentedIQEngineInterface() = default;
  SegmentedIQEngineInterface(const SegmentedIQEngineInterface&) = delete;
  SegmentedIQEngineInterface& operator=(const SegmentedIQEngineInterface&) = delete;

  // Captures the memory and the unit's bookkeeping hold.
  virtual int AvailableCaptures() const = 0;
  // The linear level correction of complex-float output.
  virtual float LevelScalar() const = 0;
  virtual ZrStatus StartCapture(int c) = 0;
  virtual ZrStatus WaitForCapture(int c) = 0;
  virtual ZrStatus WaitForCaptureAsync(int c, ZrBool& done) = 0;
  virtual ZrStatus FinishCapture(int c) = 0;
  virtual ZrStatus GetTimeoutStatus(int c, int s, ZrBool* timedOut) = 0;
  virtual ZrStatus GetSegmentTime(int c, int s, int64_t* ns) = 0;
  virtual ZrStatus ReadSamples(int c, int s, void* dst, int offset, int len) = 0;
};

}  // namespace zr
