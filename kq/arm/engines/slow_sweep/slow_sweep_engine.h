#pragma once

// SlowSweepEngine (ARM build): the sweep engine of narrow spans (under
// 201 kHz), in single precision. The LO is tuned once for the whole span;
// each sweep captures one block (the video processor's block length), shifts
// it with an NCO so that the span sits where the FFT puts it, and turns it
// into minimum and maximum bin traces. With image rejection each sweep is
// measured twice, the second time on an LO and IF chosen so that images and
// spurs land elsewhere.
//
// Sweeps run on demand: a getter asks for one sweep and waits for it; the
// getter, not the worker, adds the per-bin corrections and merges the two
// passes. A capture is retried up to five times (a board's USB stack loses
// the odd capture); a capture that still fails stops the worker, and every
// getter from then on returns kqUSBCommErr.
//
// Threading: the constructor, getters and destructor run on the caller's
// thread (one call at a time), the worker on its own thread at real-time
// priority when the system grants it. The worker touches the pass traces
// only between a request and its ready signal, the getter only after the
// ready signal and before its next request, so no lock guards the traces;
// the two hand-offs order them.

#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/arm/engines/slow_sweep/slow_sweep_primitives.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/slow_sweep/basic_slow_sweep_engine.h"

namespace kqarm {

class SlowSweepEngine : public kq::BasicSlowSweepEngine<SlowSweepEngine, EngineInterface, SlowSweepPrimitives> {
 public:
  // Plans the sweep (writes sweepLength, startFreq and binSize), may switch
  // the unit to its alternate sample clock, starts the worker, which waits
  // for the first request. Throws std::bad_alloc when a buffer cannot be had.
  explicit SlowSweepEngine(const EngineHost& host);
  // Stops and joins the worker (a getter waiting on another thread is woken
  // and left to return first), then returns the unit to its normal clock.
  ~SlowSweepEngine() override;

  // The getters (kq::BasicSlowSweepEngine) take one new sweep, corrected
  // (dBm): 0, or kqUSBCommErr once a capture failed. A capture is tried up
  // to five times (slow_sweep_primitives.h).

 private:
  friend BasicSlowSweepEngine;

  void Start();
  template <typename T>
  kqStatus TakeSweep(T* min, T* max);

  kq::EngineHandoff sweepRequest_{running_};
};

}  // namespace kqarm
