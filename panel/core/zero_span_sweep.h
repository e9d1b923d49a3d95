#pragma once

// The zero-span sweep: the input at one frequency over time. Tuned like a
// slow sweep, it captures a stretch of samples, turns each into power (mW)
// or instantaneous frequency deviation (Hz), smooths it with a moving
// average and reduces it to display points keeping each point's minimum and
// maximum. Optionally it waits for a video trigger and returns the stretch
// from a set time before it.

#include "panel/core/slow_sweep.h"

namespace panel {

class CZeroSpanSweep : public CSlowSweep {
 public:
  // n values into each array: 0, 101 (IF overload seen) or 5 (capture failed
  // or no trigger came); kSettingRefused, with nothing sent or written, for a
  // decimation below 1.
  int GetZeroSpanSweep(double* minOut, double* maxOut, int n);
  // Streamed capture of n samples (a multiple of 4096), preTrig of them
  // before the first sample whose I^2 + Q^2 exceeds level. 0, or
  // kCaptureFailed when no trigger came within kTriggerWaitBlocks packets or
  // the stream broke.
  int GetVideoTrigData(int* I, int* Q, int n, int preTrig, double level);

  // Packets the triggered capture waits for a trigger before giving up
  // (about 17 s of samples at the highest clock).
  static constexpr int kTriggerWaitBlocks = 2048;
};

}  // namespace panel
