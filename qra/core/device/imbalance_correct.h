#pragma once

// The single-point I/Q correction of the output: an amplitude ratio and a
// phase (radians) turned into the 2×2 matrix that undoes them,
// I' = m00·I, Q' = m10·I + m11·Q. SetImbalance(1, 0) is the identity.

#include "dsp/types.h"

namespace qra {

class ImbalanceCorrectSingle {
 public:
  void SetImbalance(float amp, float phase);
  // In place; the identity (no imbalance measured) leaves the block as it is.
  void Adjust_I(Cplx32f* buf, int n) const {
    if (!IsIdentity()) Adjust(buf, buf, n);
  }
  void Adjust(const Cplx32f* in, Cplx32f* out, int n) const;

 private:
  bool IsIdentity() const { return m00_ == 1.0f && m10_ == 0.0f && m11_ == 1.0f; }

  float amp_ = 1.0f;
  float phase_ = 0.0f;
  float m00_ = 1.0f, m01_ = 0.0f, m10_ = 0.0f, m11_ = 1.0f;
};

}  // namespace qra
