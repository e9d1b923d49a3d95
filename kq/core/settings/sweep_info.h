#pragma once

// The geometry of the current measurement: written by the device's set-up
// and by the engines, read by the queries and the getters. A query of a mode
// whose engine does not write a field returns what is there.

#include <cstdint>

namespace kq {

struct SweepInfo {
  int32_t sweepLength = 0;     // points per sweep, or samples per real-time spectrum
  double startFreq = 0.0;      // Hz, frequency of point 0
  int32_t packetsPerStep = 0;  // 512-sample data packets per acquisition step
  double binSize = 0.0;        // Hz, spacing of the points
  int32_t rtFrameWidth = 0;
  int32_t rtFrameHeight = 0;
  double rtPoi = 0.0;          // the real-time engine's point-of-interest value
};

}  // namespace kq
