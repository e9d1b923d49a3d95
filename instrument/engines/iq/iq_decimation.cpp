/*
 * Runs a block through its low-pass stages in the order they were added, each overwriting the
 * front of the caller's buffer for the next.
 */
#include "instrument/engines/iq/iq_decimation.h"

#include <vector>

#include "dsp/fir_design.h"
#include "platform/assert/always_assert.h"

namespace instrument {

void IQDecimationChain::AddStage(int factor, int taps, double cutoff) {
  ALWAYS_ASSERT("iq_decimation", stageCount_ < kMaxStages && factor >= 1);
  std::vector<Cplx32f> design(static_cast<size_t>(taps));
  DSP::GetLowpassFIRTaps_32fc(design.data(), taps, static_cast<float>(cutoff), DSP::WinBlackman, true);
  Stage& stage = stages_[static_cast<size_t>(stageCount_++)];
  stage.factor = factor;
  stage.phase = 0;
  stage.fir.SetTaps(design.data(), taps);
}

int IQDecimationChain::TotalFactor() const {
  // With no stage added the product stays 1, matching Process, which then returns n unchanged.
  int total = 1;
  for (int i = 0; i < stageCount_; ++i) total *= stages_[static_cast<size_t>(i)].factor;
  return total;
}

int IQDecimationChain::Process(Cplx32f* samples, int n) {
  for (int i = 0; i < stageCount_; ++i) {
    Stage& stage = stages_[static_cast<size_t>(i)];
    if (stage.factor == 1) {
      stage.fir.Filter(samples, samples, n);
      continue;
    }
    int kept = 0;
    stage.fir.FilterSampleDown(samples, n, samples, &kept, stage.factor, &stage.phase);
    // The next stage sees only the kept samples: from phase 0, factors 4 and 2 take 1000 to 250 to
    // 125.
    n = kept;
  }
  return n;
}

}  // namespace instrument
