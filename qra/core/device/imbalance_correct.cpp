/*
 * Computes the matrix once per setting and applies it per sample, inverting I·amp and Q·cos(phase)
 * + I·sin(phase), so amp must not be 0.
 */
#include "qra/core/device/imbalance_correct.h"

#include <cmath>

namespace qra {

void ImbalanceCorrectSingle::SetImbalance(float amp, float phase) {
  amp_ = amp;
  phase_ = phase;
  m00_ = 1.0f / amp;
  m01_ = 0.0f;
  m10_ = -(1.0f / amp) * std::tan(phase);
  m11_ = 1.0f / std::cos(phase);
}

void ImbalanceCorrectSingle::Adjust(const Cplx32f* in, Cplx32f* out, int n) const {
  for (int k = 0; k < n; ++k) {
    // Copied first, so that in and out may be the same buffer.
    const Cplx32f s = in[k];
    out[k] = {m00_ * s.re, m10_ * s.re + m11_ * s.im};
  }
}

}  // namespace qra
