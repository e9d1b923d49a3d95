#pragma once

// EngineSweepNarrow: the narrow-span sweep (plan: sweep_narrow_plan.h). Each
// GetSweep is one complete acquisition on the caller's thread, no thread of
// its own:
// - the sweep list's packets go out through the sweep engines' transfer
//   scheduling (SweepTransferLoop over a CommandQueue: up to 1 MiB per data
//   transfer, up to 10 in flight, at most 4 command packets in flight, a
//   packet sent only with a transfer posted for its data);
// - each transfer is converted, shifted so that the span's centre sits at
//   zero frequency (the tone phase runs on from transfer to transfer), then,
//   for s > 1, low-pass filtered and decimated by s into the capture (the
//   2049-tap filter starts afresh with every acquisition);
// - one aux block updates the device; the capture is moved down by the
//   filter's delay;
// - the sweep step processor (SweepProcessor) turns each pass into minimum
//   and maximum spectra, the second pass (spur rejection) merged in, and the
//   trace's points get the level offset and the per-point correction.
// Working memory does not grow with the sweep time beyond the capture: every
// transfer passes through one 262,144-sample buffer. GetSweep allocates
// nothing.

#include <cstdint>

#include "dsp/filter_fir.h"
#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/shared/command_queue.h"
#include "zr/engines/sweep/sweep_engine.h"
#include "zr/engines/sweep/sweep_narrow_plan.h"
#include "zr/engines/sweep/sweep_processor.h"

class DeviceInterface;
class SweepDevice;

class EngineSweepNarrow final : public SweepEngine {
 public:
  static constexpr int kRawSamples = 262144;  // one transfer of 128 units
  static constexpr int kFilterTaps = 2049;

  // Copies the plan and allocates every buffer; throws std::bad_alloc when
  // one cannot be had. `device` and `transport` must outlive the engine.
  EngineSweepNarrow(SweepDevice& device, DeviceInterface& transport,
                    const ZrSweepSettings& settings, const NarrowSweepPlan& plan);

  // As a sweep engine: nothing is ever queued, so a start has nothing to
  // do (0) and a finish, whatever its position, is one whole GetSweep.
  bool HasActiveSweeps() const override { return false; }
  ZrStatus StartSweep(int /*position*/) override { return zrNoError; }
  ZrStatus FinishSweep(int /*position*/, float* min, float* max, int64_t* time) override {
    return GetSweep(min, max, time);
  }

  // Acquires and processes one sweep, then writes settings.sweepSize points
  // to min and max and the sweep's time (ns since 1970) to time; each
  // pointer may be null (that output is skipped). Blocks for the
  // acquisition; every wait is a transfer bounded by its time-out. Returns,
  // first that applies:
  //   the transport's status (-6) when a transfer went bad (nothing written)
  //   -11 the stream was out of step (an aux block without its magic)
  //   3   the unit reported data lost in its I/Q path
  //   2   ADC overflow
  //   0
  ZrStatus GetSweep(float* min, float* max, int64_t* time);

  // Complex samples captured per pass after decimation.
  int64_t SamplesPerPass() const { return samplesPerPass_; }
  int64_t CaptureLength() const { return capture_.capacity; }

 private:
  class CaptureSink;

  void AcquireData();
  // One finished transfer of `requested` bytes into the capture.
  void TakeTransfer(const uint8_t* data, int requested, bool good);
  void ApplyLevel(float* trace) const;

  SweepDevice& device_;
  DeviceInterface& transport_;
  const ZrSweepSettings settings_;
  const NarrowSweepPlan plan_;
  CommandList auxList_;
  CommandQueue queue_;
  const int passes_;
  const int64_t samplesPerPass_;
  const int softwareDecimation_;
  // 10^(level offset / 20) on a linear scale.
  const float linearLevel_;

  DSP::Vector<Cplx32f> raw_;
  DSP::Vector<Cplx32f> capture_;
  int64_t written_ = 0;  // capture samples of the acquisition under way
  SweepProcessor processor_;
  DSP::FIR_32fc filter_;
  DSP::IQFreqTuner_32fc tuner_;
  DSP::Vector<float> min1_, max1_, min2_, max2_;
};
