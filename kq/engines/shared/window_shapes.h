#pragma once

// The window generators of the kq spectra.

namespace kq {

// Shapes buildWindow knows.
enum windowType_e {
  kNuttallWindow = 0,  // 4-term Nuttall, as the real-time transform's
  kFirWindow = 1,      // Blackman-windowed low-pass taps, param = cut-off in bins
};

// Value i of the n-value 4-term Nuttall window (denominator n - 1).
double nuttallValue(int i, int n);

// Scales w so that its n values sum to n (mean 1); returns the last scaled
// value, or 0.0 for n below 1.
double normalizeWindow(double* w, int n);

// exp(-((k - (L - 1) / 2) / (2 s))^2): a Gaussian centred on the window.
double confinedGaussianHelper(int k, double s, int L);

// The approximate confined Gaussian window of L values with width
// sigmaT x L: w[n] = G(n) - G(0) (G(n + L) + G(n - L)) / (G(L - 1) + G(-L)).
// The textbook approximation evaluates G at half-sample positions (-1/2,
// L - 1/2, -L - 1/2); the helper takes integer positions, so this window
// uses 0, L - 1 and -L there.
void genConfinedGaussian(double* w, double sigmaT, int L);

// The n-value window of `type` (another type leaves w as it was), then
// scaled to sum to n.
void buildWindow(double* w, windowType_e type, int n, double param);

}  // namespace kq
