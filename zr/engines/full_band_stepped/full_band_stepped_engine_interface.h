#pragma once

// FullBandSteppedInterface: what the device sees of its full-band stepped
// capture engine (full_band_stepped_engine.h).

#include "zr/core/zr_api.h"

class FullBandSteppedInterface {
 public:
  FullBandSteppedInterface() = default;
  // Lets a capture in flight end, then stops and joins the engine's thread.
  virtual ~FullBandSteppedInterface() = default;
  FullBandSteppedInterface(const FullBandSteppedInterface&) = delete;
  FullBandSteppedInterface& operator=(const FullBandSteppedInterface&) = delete;

  virtual ZrStatus StartAcquisition() = 0;
  // Blocks until the started capture is done; its samples into dst.
  virtual ZrStatus FinishAcquisition(float* dst) = 0;
};
