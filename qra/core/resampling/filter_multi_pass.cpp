#include "qra/core/resampling/filter_multi_pass.h"

#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/fir_design.h"

namespace qra {

void FilterMultiPass::SetResampleState(const ResampleState& plan) {
  plan_ = plan;
  const int factors[3] = {plan.factor1, plan.factor2, plan.factor3};
  const int lengths[3] = {plan.taps1, plan.taps2, plan.taps3};
  std::vector<Cplx32f> taps;
  for (int i = 0; i < plan.stages; ++i) {
    taps.resize(static_cast<size_t>(lengths[i]));
    DSP::GetLowpassFIRTaps_32fc(taps.data(), lengths[i], static_cast<float>(0.5 / factors[i]),
                                DSP::WinBlackman, true);
    stages_[i].SetTaps(taps.data(), lengths[i], factors[i]);
  }
}

void FilterMultiPass::Work(Cplx32f* in, Cplx32f* out, int n, double scale) {
  if (n < 1) {
    return;
  }
  const auto gain = static_cast<float>(plan_.factor1 * scale * plan_.factor2 * plan_.factor3);
  if (plan_.stages == 0) {
    // Nothing reads the input block again: the scaled samples go straight
    // to the output, one pass instead of a scale and a copy.
    DSP::MulC_32f(reinterpret_cast<const float*>(in), gain, reinterpret_cast<float*>(out), 2 * n);
    return;
  }
  DSP::MulC_32f_I(gain, reinterpret_cast<float*>(in), 2 * n);
  const int factors[3] = {plan_.factor1, plan_.factor2, plan_.factor3};
  // The stage with the longest filter works at the lowest rate; the later
  // stages interpolate in place in `out`.
  int count = n;
  for (int i = plan_.stages - 1; i >= 0; --i) {
    stages_[i].Filter(i == plan_.stages - 1 ? in : out, out, count);
    count *= factors[i];
  }
}

}  // namespace qra
