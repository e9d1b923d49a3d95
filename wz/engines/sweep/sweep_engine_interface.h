#pragma once

// What the device needs of a sweep's engine, whichever the plan built: the
// data path stores transfer pairs, the fetch waits for the traces, and an
// abort from another thread stops the engine, which wakes the fetch.

#include <chrono>
#include <cstdint>
#include <vector>

#include "wz/core/wz_api.h"

namespace wz {

class SweepEngineInterface {
 public:
  // Every pair is stored when the engine waits: this bounds the workers'
  // spectra of them, generous for a loaded machine under a sanitizer.
  static constexpr std::chrono::milliseconds kProcessingBound{60000};

  virtual ~SweepEngineInterface() = default;

  // One transfer pair of 16 blocks of 18688 samples from the data path;
  // `blockIndex` is the block position within the current step. Returns the
  // position for the next pair.
  virtual int Store(const int16_t* samples, int blocksPerStep, int blockIndex) = 0;
  // Waits for the sweep and copies sweep-length values to each non-null
  // trace, corrected by `corrections` (the device's array). The caller
  // waits until the transport has handed over every pair of the sweep
  // first, so that the engine's own waits cover its processing only and are
  // bounded by kProcessingBound. 0 or a warning; -3 when the engine was
  // stopped meanwhile; -15 when the sweep's data did not all come within
  // the bound (then Restart before the next sweep).
  virtual wzStatus GetSweep(float* min, float* max, const std::vector<double>& corrections) = 0;
  virtual wzStatus GetSweep(double* min, double* max, const std::vector<double>& corrections) = 0;
  // Makes the engine ready for a sweep from its first pair after one whose
  // data did not all come (a failed transfer), so that nothing of it shifts
  // the next sweep. Caller's thread, while the transport delivers nothing.
  // False when the engine was stopped meanwhile or cannot restart.
  virtual bool Restart() = 0;
  // Wakes every waiter; the engine processes nothing more. Any thread.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
};

}  // namespace wz
