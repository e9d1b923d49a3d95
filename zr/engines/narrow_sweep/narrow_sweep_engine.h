#pragma once

// NarrowSweepEngine: the narrow-span sweep (plan: narrow_sweep_plan.h). Each
// GetSweep is one complete acquisition on the caller's thread, no thread of
// its own (instrument/engines/sweep/narrow_sweep_capture.h: the list's
// transfers converted, shifted to zero frequency and decimated, then one aux
// block for the device); the sweep step processor (SweepProcessor) takes
// each pass in as it arrives and turns it into minimum and maximum spectra,
// the second pass (spur rejection) merged in, and the trace's points get the
// level offset and the per-point correction. No capture is held, so the
// engine's memory does not follow the sweep time. GetSweep allocates nothing.

#include <array>
#include <cstdint>

#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/zr_api.h"
#include "instrument/engines/sweep/narrow_sweep_capture.h"
#include "zr/engines/sweep/sweep_engine_interface.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"
#include "zr/engines/sweep/sweep_processor.h"

namespace zr {

class SweepEngineHost;

class NarrowSweepEngine final : public SweepEngineInterface {
 public:
  using Capture = instrument::NarrowSweepCapture<DeviceInterface, CommandList>;

  // Copies the plan and allocates every buffer; throws std::bad_alloc when
  // one cannot be had. `device` and `transport` must outlive the engine.
  NarrowSweepEngine(SweepEngineHost& device, DeviceInterface& transport,
                    const ZrSweepSettings& settings, const NarrowSweepPlan& plan);

  // As a sweep engine: nothing is ever queued, so a start has nothing to
  // do (0) and a finish, whatever its position, is one whole GetSweep.
  bool HasActiveSweeps() const override { return false; }
  ZrStatus StartSweep(int /*position*/) override { return zrNoError; }
  ZrStatus FinishSweep(int /*position*/, float* min, float* max, int64_t* time) override {
    return GetSweep(min, max, time);
  }
  // Ends the acquisition under way after the transfer it is taking in.
  bool Interrupt() override { return capture_.Interrupt(); }

  // Acquires and processes one sweep, then writes settings.sweepSize points
  // to min and max and the sweep's time (ns since 1970) to time; each
  // pointer may be null (that output is skipped). Blocks for the
  // acquisition; every wait is a transfer bounded by its time-out. Returns,
  // first that applies:
  //   -17 interrupted (nothing written)
  //   the transport's status (-6) when a transfer went bad (nothing written)
  //   -11 the stream was out of step (an aux block without its magic)
  //   3   the unit reported data lost in its I/Q path
  //   2   ADC overflow
  //   0
  ZrStatus GetSweep(float* min, float* max, int64_t* time);

  // Complex samples captured per pass after decimation, and in all (the
  // host filter's delay included).
  int64_t SamplesPerPass() const { return samplesPerPass_; }
  int64_t CaptureLength() const { return capture_.Length(); }

 private:
  // One acquisition: each pass's spectra into min1_/max1_ (and min2_/max2_),
  // the aux block to the device.
  void AcquireData();
  void ApplyLevel(float* trace) const;

  SweepEngineHost& device_;
  DeviceInterface& transport_;
  const ZrSweepSettings settings_;
  const NarrowSweepPlan plan_;
  const int passes_;
  const int64_t samplesPerPass_;
  // 10^(level offset / 20) on a linear scale.
  const float linearLevel_;

  Capture capture_;
  SweepProcessor<Cplx32f> processor_;
  DSP::Vector<float> min1_, max1_, min2_, max2_;
  std::array<instrument::NarrowPassOutputs, 2> passOutputs_;
};

}  // namespace zr
