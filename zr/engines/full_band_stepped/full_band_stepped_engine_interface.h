#pragma once

// FullBandSteppedEngineInterface: what the device sees of its full-band stepped
// capture engine (full_band_stepped_engine.h).

#include "zr/core/zr_api.h"

namespace zr {

class FullBandSteppedEngineInterface {
 public:
  FullBandSteppedEngineInterface() = default;
  // Lets a capture in flight end, then stops and joins the engine's thread.
  virtual ~FullBandSteppedEngineInterface() = default;
  FullBandSteppedEngineInterface(const FullBandSteppedEngineInterface&) = delete;
  FullBandSteppedEngineInterface& operator=(const FullBandSteppedEngineInterface&) = delete;

  virtual ZrStatus StartAcquisition() = 0;
  // Blocks until the started capture is done; its samples into dst.
  virtual ZrStatus FinishAcquisition(float* dst) = 0;
};

}  // namespace zr
