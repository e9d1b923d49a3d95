#pragma once

// Executes a resampling plan (resample_state.h): up to three polyphase
// interpolation stages, the last one in use reading the client block and
// stage 1 running last, at the full output rate. Each stage is a windowed-sinc
// low-pass with its cutoff at the input Nyquist frequency of that stage, so
// the images that zero-stuffing would leave are removed, and no inserted zero
// is ever multiplied.
//
// The stage histories carry across Work calls: consecutive blocks form one
// continuous stream. SetResampleState allocates and restarts them; Work
// allocates nothing. One thread at a time (the device's filter thread).

#include "dsp/types.h"
#include "dsp/variants/qra/fir_interp.h"
#include "qra/core/resampling/resample_state.h"

namespace qra {

class FilterMultiPass {
 public:
  // Input and output rate 50e6, no stages in use: Work scales into `out`.
  FilterMultiPass() = default;
  FilterMultiPass(const FilterMultiPass&) = delete;
  FilterMultiPass& operator=(const FilterMultiPass&) = delete;

  // Stores the plan and designs the stages in use, with empty histories.
  // Stages not in use keep what they had.
  void SetResampleState(const ResampleState& plan);
  const ResampleState& GetResampleState() const { return plan_; }

  // Multiplies the n samples of `in` by scale × ratio (the ratio restores
  // the amplitude that zero-stuffing divides; in place, or with no stage in
  // use straight into `out`), then writes the n × ratio interpolated samples
  // to `out`, which must hold that many and
  // must not overlap `in`. n × ratio must stay below 2^30 (the device's
  // blocks are at most 2^20 output samples).
  void Work(Cplx32f* in, Cplx32f* out, int n, double scale);

 private:
  DSP::FIRInterp_32fc stages_[3];
  ResampleState plan_;
};

}  // namespace qra
