#pragma once

// FastSweepEngine (ARM build): the sweep engine of wide spans, in single
// precision. The unit's firmware steps the LO over a 200 kHz grid ('w' runs
// of at most P steps, fast_segment_plan.h) and sends one packet per step;
// each packet is shifted onto the grid, transformed, and its middle bins,
// corrected, are written into the output trace (kq/engines/fast_sweep/
// fast_sweep_plan.h has the grid). With image rejection each step is paired
// with the step 107 below it, whose packet holds the same frequencies on the
// other side of the LO, and the lower of the two corrected values is kept;
// the images of the steps up to index 133 come from a low-frequency run.
//
// Sweeps run on demand: the partial getter asks for a sweep once it has
// delivered every bin of the previous one and reports the bins that are new
// since its last call; the worker reports at the end of every segment that
// placed bins. A failed packet read makes every getter from the one it wakes
// on return kqUSBCommErr (the woken one with the trace so far).
//
// Threading: the constructor, getters and destructor run on the caller's
// thread (one call at a time), the worker on its own thread at the default
// priority. The hand-off's trace mutex guards the output traces, the
// progress, the last reported stop and the sweep counters; the ring, work traces, corrections
// and store belong to the worker. No lock is held across a link exchange.

#include <memory>

#include "kq/arm/engines/fast_sweep/fast_segment_plan.h"
#include "kq/arm/engines/fast_sweep/fast_sweep_primitives.h"
#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/arm/engines/shared/nco_tuner.h"
#include "kq/engines/fast_sweep/basic_fast_sweep_engine.h"
#include "kq/engines/fast_sweep/fast_sweep_plan.h"

namespace kqarm {

class FastSweepEngine : public kq::BasicFastSweepEngine<EngineInterface, FastSweepPrimitives> {
 public:
  // Plans the sweep (BasicFastSweepEngine), allocates and starts the worker,
  // which waits for the first request. Throws std::bad_alloc when a buffer
  // cannot be had.
  explicit FastSweepEngine(const EngineHost& host);
  // StopWorker, before the engine's own arrays go.
  ~FastSweepEngine() override;

  // The rest of the sweep through the partial getter: 0, or the first
  // negative status.
  kqStatus GetSweep(float* min, float* max) override;
  // This build hands out no double traces: 0, nothing written.
  kqStatus GetSweep(double* min, double* max) override;

 private:
  void Start();
  // Measures one segment; true when it placed bins.
  bool RunSegment(const FastSegmentPlan::Segment& segment);
  // Fills the low-frequency image store from the low segments.
  void SweepLF();
  // The image traces of a step that the ring cannot serve.
  void ImageFromLowFreqStore(int stepIndex);
  // Store buffer b (the image of step index b + 54), or null outside the
  // store.
  float* StoreMin(int buffer) const;
  float* StoreMax(int buffer) const;

  FastSegmentPlan segments_;
  int stepsPerCommand_ = 0;

  std::unique_ptr<float[]> storeMin_, storeMax_;
};

}  // namespace kqarm
