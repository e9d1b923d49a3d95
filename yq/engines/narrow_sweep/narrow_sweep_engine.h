#pragma once

// NarrowSweepEngine: the YQ70's narrow-RBW sweep (plan: sweep_narrow_plan.h).
// Each GetSweep is one complete acquisition on the caller's thread, no
// thread of its own: the zr library's narrow capture
// (instrument/engines/sweep/narrow_sweep_capture.h) replays the plan's list, shifts
// the span's centre to 0 Hz, decimates on the host and reads one aux block,
// which goes to the host; the step processor takes the capture in as it
// arrives and turns it into minimum and maximum spectra, and the trace's
// points get the tuning's gain offset.
// The tuner's phase runs on from sweep to sweep; the host filter starts
// afresh with each. GetSweep allocates nothing.

#include <cstdint>

#include "dsp/vector.h"
#include "yq/core/aux/aux_data.h"
#include "yq/core/settings/settings.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/narrow_sweep/narrow_sweep_plan.h"
#include "instrument/engines/sweep/narrow_sweep_capture.h"
#include "instrument/engines/sweep/sweep_step_processor.h"

namespace yq {

class NarrowSweepEngine {
 public:
  using Capture = instrument::NarrowSweepCapture<DeviceInterface, CommandList>;

  // Copies the plan and allocates every buffer; throws std::bad_alloc when
  // one cannot be had. `host` must outlive the engine.
  NarrowSweepEngine(EngineHost& host, const SweepSettings& settings, const NarrowSweepPlan& plan);

  // Acquires and processes one sweep, then writes settings.sweepSize points
  // to min and max and the time of its aux block (ns since 1970) to time;
  // each may be null (that output is skipped). Blocks for the acquisition;
  // every wait is a transfer bounded by its time-out. Returns, first that
  // applies: yqAbortedErr once interrupted and the transport's status (-5),
  // both with nothing written, yqFramingErr, yqUncalData (the unit lost
  // data), yqADCOverflow, yqTempDrift, yqNoError.
  YqStatus GetSweep(float* min, float* max, int64_t* time);
  // Any thread, while GetSweep may wait on another (an abort): ends the
  // acquisition under way after the transfer it is taking in; the engine
  // acquires nothing more and is destroyed next. True when one was under
  // way (NarrowSweepCapture::Interrupt).
  bool Interrupt() { return capture_.Interrupt(); }

  // Complex samples of one capture after decimation.
  int64_t CaptureLength() const { return capture_.Length(); }

 private:
  void ApplyGainOffset(float* trace) const;

  EngineHost& host_;
  DeviceInterface& transport_;
  const SweepSettings settings_;
  const int startBin_;
  const float gainOffset_;  // dB

  Capture capture_;
  instrument::SweepStepProcessor<Cplx32f> processor_;
  DSP::Vector<float> min_, max_;
  AuxData aux_{};  // the aux block at its own alignment
};

}  // namespace yq
