#pragma once

// SlowSweepEngine: the sweep engine of narrow spans (under 201 kHz). The
// whole span fits in one capture: the LO is tuned once, each cycle captures
// one block (the video processor's block length), shifts it with an NCO so
// the span sits where the FFT puts it, turns it into minimum and maximum bin
// traces and adds per-bin corrections. With image rejection each cycle is
// measured twice, on a second LO and IF chosen so that images and spurs land
// elsewhere, and the two passes are merged bin by bin.
//
// One worker thread sweeps continuously from construction to destruction;
// a getter hands over the next finished sweep (whole: the partial getter
// always reports the full range). A failed capture ends the worker and every
// getter from then on returns kqUSBCommErr.

#include <mutex>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/slow_sweep/basic_slow_sweep_engine.h"
#include "kq/engines/slow_sweep/slow_sweep_primitives.h"

namespace kq {

class SlowSweepEngine : public BasicSlowSweepEngine<SlowSweepEngine, EngineInterface, SlowSweepPrimitives> {
 public:
  // Plans the sweep (writes sweepLength, startFreq and binSize), may switch
  // the unit to its alternate sample clock, starts the worker. Throws
  // vt_exception when a buffer cannot be had.
  explicit SlowSweepEngine(const EngineHost& host);
  // Stops and joins the worker (a getter waiting on another thread is woken
  // and left to return first), then returns the unit to its normal clock and
  // makes the next engine program the synthesizer afresh.
  ~SlowSweepEngine() override;

  // IF of pass index 0 or 1 under the clock in use, Hz.
  double GetIFFreq(int index) const;

 private:
  friend BasicSlowSweepEngine;

  void Start();
  // Corrects and merges the passes into the output traces, then wakes a
  // waiting getter.
  void PublishSweep();
  template <typename T>
  kqStatus TakeSweep(T* min, T* max);

  std::mutex traceMutex_;
  AlignedArray<double> outMin_, outMax_;
};

}  // namespace kq
