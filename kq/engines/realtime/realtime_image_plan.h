#pragma once

// The geometry of the real-time image engine, fixed when it is built: how
// far the FFT window moves, how many FFTs make a frame, which bins form the
// trace and how they fold into at most 1023 image columns.

#include <cstdint>
#include <memory>

#include "kq/core/model/sampling.h"
#include "kq/engines/shared/rbw_fft.h"

namespace kq {

struct RealTimeImagePlan {
  static constexpr int kMaxWidth = 1023;
  static constexpr int kHeight = 256;

  int fftSize = 0;        // N
  int hop = 0;            // samples the window moves between FFTs
  int fftsPerFrame = 0;
  int sweepLength = 0;    // trace points
  int binOffset = 0;      // FFT bin of trace point 0 (DC at bin N / 2)
  int width = 0;          // image columns
  int binsPerColumn = 1;
  double binSize = 0.0;   // Hz
  double poiSeconds = 0.0;  // shortest signal seen at full level

  int ImageSize() const { return width * kHeight; }
};

// N from the engine's transform; overlap a fraction of N (0.125..10), frame
// rate per second (4..30), span in Hz.
RealTimeImagePlan PlanRealTimeImage(int fftSize, double overlap, int frameRate, double span);

// What the real-time set-up takes of the settings before the transform is
// made: the RBW (Hz) clamped into 100 Hz .. 10 kHz, and whether the span
// lies within 1 .. 250 kHz (one outside is refused).
struct RealTimeBandwidths {
  double rbw = 0.0;
  bool rbwClamped = false;
  bool spanFits = false;
};
RealTimeBandwidths PlanRealTimeBandwidths(double rbw, double span);

// The transform of the real-time engine for the RBW PlanRealTimeBandwidths
// accepted.
std::unique_ptr<FFT> MakeRealTimeFFT(double rbw);

}  // namespace kq
