#pragma once

// One output slot of a real-time engine: a finished frame's traces and images
// between the accumulation thread, which writes it, and GetFrame, which copies
// it out, each holding `mutex` meanwhile, so that a reader that falls a whole
// ring behind gets a newer frame, never one half rewritten.

#include <cstdint>
#include <mutex>
#include <vector>

namespace instrument {

// How long GetFrame waits for a frame before it looks at the transport's
// status (ms): longer than a transfer time-out (2000 ms), so that a unit
// that stopped answering shows there by then.
inline constexpr int kRealTimeFrameWaitMs = 5000;

// The caller's buffers of one frame, each null when not wanted: the images
// row-major (frame width x 256 floats), the traces one value per point.
struct RealTimeFrameView {
  float* density = nullptr;
  float* persistence = nullptr;
  float* minTrace = nullptr;
  float* maxTrace = nullptr;
};

struct RealTimeSlot {
  // Sizes every buffer (zeroed): `tracePoints` per trace, `cells` per image.
  void Allocate(int tracePoints, int cells);

  // Into `view` (caller holds `mutex`): each output it asks for: `points`
  // trace values from `firstPoint` on, and the images row-major, `width`
  // columns of the frame height, the density as hit counts x densityScale
  // through `scratch` (width x height floats).
  void CopyOut(const RealTimeFrameView& view, int firstPoint, int points, int width, float densityScale,
               float* scratch) const;

  std::mutex mutex;
  std::vector<float> minTrace;
  std::vector<float> maxTrace;
  std::vector<int32_t> density;    // column-major hit counts over the window
  std::vector<float> persistence;  // column-major
  int32_t frameNumber = 0;
  int64_t time = 0;  // ns since 1970
};

}  // namespace instrument
