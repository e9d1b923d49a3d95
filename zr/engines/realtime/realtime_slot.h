#pragma once

// One output slot of a real-time engine: a finished frame's traces and images
// between the accumulation thread, which writes it, and GetFrame, which copies
// it out, each holding `mutex` meanwhile, so that a reader that falls a whole
// ring behind gets a newer frame, never one half rewritten.

#include <cstdint>
#include <mutex>
#include <vector>

#include "zr/core/settings/device_records.h"

struct RealTimeSlot {
  // Sizes every buffer (zeroed): `tracePoints` per trace, `cells` per image.
  void Allocate(int tracePoints, int cells);

  // Into `frame` (caller holds `mutex`): the frame number and time, then
  // each output the record asks for: `points` trace values from
  // `firstPoint` on, and the images row-major, `width` columns of the
  // frame height, the density as hit counts x densityScale through
  // `scratch` (width x height floats).
  void CopyOut(ZrRealTimeFrame& frame, int firstPoint, int points, int width, float densityScale,
               float* scratch) const;

  std::mutex mutex;
  std::vector<float> minTrace;
  std::vector<float> maxTrace;
  std::vector<int32_t> density;    // column-major hit counts over the window
  std::vector<float> persistence;  // column-major
  int32_t frameNumber = 0;
  int64_t time = 0;  // ns since 1970
};
