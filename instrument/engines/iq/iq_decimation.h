#pragma once

// IQDecimationChain: the host-side filtering of the I/Q engines — up to two
// low-pass stages, each a linear-phase FIR that keeps every factor-th output,
// run in place on one block at a time. Each stage carries its history and its
// decimation phase from block to block, so the blocked stream equals the
// whole stream filtered at once and the delay of each stage (taps / 2 input
// samples) is what the engines add to their delay compensation. A stage of
// factor 1 only filters (the USB engine's band filter).
//
// AddStage designs the taps (windowed-sinc, Blackman, unit DC gain) and
// allocates; Process allocates nothing and takes no lock. One thread at a
// time.

#include <array>
#include <memory>

#include "dsp/filter_fir.h"
#include "dsp/types.h"

namespace instrument {

class IQDecimationChain {
 public:
  static constexpr int kMaxStages = 2;

  // factor >= 1; taps odd; cutoff in cycles per input sample of the stage,
  // below 0.5 (assertion).
  void AddStage(int factor, int taps, double cutoff);
  int StageCount() const { return stageCount_; }
  // Product of the stage factors.
  int TotalFactor() const;

  // Filters and decimates n samples in place; returns the samples kept.
  int Process(Cplx32f* samples, int n);

 private:
  struct Stage {
    int factor = 1;
    int phase = 0;  // input position, in the next block, of the next output kept
    DSP::FIR_32fc fir;
  };
  std::array<Stage, kMaxStages> stages_;
  int stageCount_ = 0;
};

}  // namespace instrument
