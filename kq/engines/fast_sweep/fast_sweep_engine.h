#pragma once

// FastSweepEngine: the sweep engine of wide spans. The unit's firmware steps
// the LO over a 200 kHz grid ('N') and sends one 512-sample packet per step;
// each packet is shifted onto the grid, transformed, and its middle bins,
// corrected, are written into the output trace (fast_sweep_plan.h has the
// grid). With image rejection each step is paired with the step 107 below
// it, whose packet holds the same frequencies on the other side of the LO,
// and the lower of the two corrected values is kept.
//
// Sweeps run on demand: the partial getter asks for a sweep once it has
// delivered every bin of the previous one, and reports the bins that are new
// since its last call; the worker reports progress every 25 steps and at the
// end of every segment, and takes a request made while it still finishes a
// sweep as soon as that sweep ends. A failed packet read, or a temperature
// the unit did not give, makes every getter from the one it wakes on return
// kqUSBCommErr (the woken one with the trace so far).

#include <memory>

#include "kq/engines/fast_sweep/basic_fast_sweep_engine.h"
#include "kq/engines/fast_sweep/fast_sweep_plan.h"
#include "kq/engines/fast_sweep/fast_sweep_primitives.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class FastSweepEngine : public BasicFastSweepEngine<EngineInterface, FastSweepPrimitives> {
 public:
  // Plans the sweep (BasicFastSweepEngine), allocates and starts the worker,
  // which waits for the first request. Throws vt_exception when a buffer
  // cannot be had.
  explicit FastSweepEngine(const EngineHost& host);
  // StopWorker, before the engine's own arrays go.
  ~FastSweepEngine() override;

  kqStatus GetSweep(float* min, float* max) override;
  kqStatus GetSweep(double* min, double* max) override;

 private:
  void Start();
  void RunSegment(const FastSweepPlan::Segment& segment);
  // Fills the low-frequency image store.
  void SweepLF();
  // The image traces of a step that the ring cannot serve.
  void ImageFromLowFreqStore(int stepIndex, int r);
  double* StoreMin(int buffer) const;
  double* StoreMax(int buffer) const;
  template <typename T>
  kqStatus TakeSweep(T* min, T* max);

  static constexpr int kPacketSamples = 512;

  AlignedArray<double> storeMin_, storeMax_;
};

}  // namespace kq
