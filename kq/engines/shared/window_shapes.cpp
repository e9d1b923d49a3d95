/*
 * Computes window values from closed formulas or FIR taps. Only buildWindow normalizes what it
 * generates; callers of nuttallValue and genConfinedGaussian get unscaled values.
 */
#include "kq/engines/shared/window_shapes.h"

#include <cmath>
#include <numbers>

#include "platform_on_dsp/ipp/ipp_fir.h"

namespace kq {

// The coefficients cancel to 0 at both ends and add up to 1 in the middle. Needs n of at least 2,
// since n - 1 divides.
double nuttallValue(int i, int n) {
  const double x = 2.0 * std::numbers::pi * i / (n - 1);
  return 0.355768 - 0.487396 * std::cos(x) + 0.144232 * std::cos(2.0 * x) -
         0.012604 * std::cos(3.0 * x);
}

double normalizeWindow(double* w, int n) {
  if (n < 1) {
    return 0.0;
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += w[i];
  }
  // For example {1, 2, 1} sums to 4, scales by 0.75 and becomes {0.75, 1.5, 0.75}.
  const double scale = n / sum;
  for (int i = 0; i < n; ++i) {
    w[i] *= scale;
  }
  return w[n - 1];
}

double confinedGaussianHelper(int k, double s, int L) {
  const double x = (k - (L - 1) / 2.0) / (2.0 * s);
  return std::exp(-x * x);
}

void genConfinedGaussian(double* w, double sigmaT, int L) {
  const double s = sigmaT * L;
  const double edge = confinedGaussianHelper(0, s, L);
  // Does not depend on n, so it is computed once outside the loop.
  const double denominator = confinedGaussianHelper(L - 1, s, L) + confinedGaussianHelper(-L, s, L);
  for (int n = 0; n < L; ++n) {
    w[n] = confinedGaussianHelper(n, s, L) -
           edge * (confinedGaussianHelper(n + L, s, L) + confinedGaussianHelper(n - L, s, L)) /
               denominator;
  }
}

void buildWindow(double* w, windowType_e type, int n, double param) {
  if (type == kNuttallWindow) {
    for (int i = 0; i < n; ++i) {
      w[i] = nuttallValue(i, n);
    }
  } else if (type == kFirWindow) {
    // Dividing by n turns bins into cycles per sample: 2 bins over 1000 taps is 0.002. IPP's own
    // normalization stays off because normalizeWindow sets the gain below.
    ippsFIRGenLowpass_64f(param / n, w, n, ippWinBlackman, ippFalse);
  }
  normalizeWindow(w, n);
}

}  // namespace kq
