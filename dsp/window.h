#pragma once

// Tapering windows for spectrum blocks and tap design, their bandwidths, and
// normalisation. Windows are computed in double; the float and complex forms
// narrow that result. In the formulas i runs over 0 … n − 1 and D = n − 1.
//
// The symmetric windows divide by D, so a single-point Hamming, Blackman,
// Hann, flat-top or Nuttall window is not a number: use n >= 2. Generators
// write nothing for a null pointer or n below 1.

#include "dsp/types.h"

namespace DSP {

void GetRectWindow(double* w, int n);
// 0.54 − 0.46 cos(2πi/D).
void GetHammingWindow(double* w, int n);
// 0.42659 − 0.49656 cos(2πi/D) + 0.076849 cos(4πi/D).
void GetBlackmanWindow(double* w, int n);
// 0.5 (1 − cos(2πi/D)): zero at both ends.
void GetHannWindow(double* w, int n);
// 0.5 (1 − cos(2π(i + 0.5)/n)): the periodic form shifted by half a sample,
// never zero at the ends. Note the different formula from the double form.
void GetHannWindow(float* w, int n);
// Five-term flat top (cosines in single precision, sum in double).
void GetFlatTopWindow(double* w, int n);
// Four-term Nuttall (cosines in single precision, sum in double).
void GetNutallWindow(double* w, int n);
// Approximate confined Gaussian of width parameter sigma (a fraction of n).
void GetGaussian6dBWindow(double* w, double sigma, int n);

// The n-point window of `type`; the Gaussian uses sigma 0.1. A type outside
// the enumeration stops with an assertion whatever n is.
void BuildWindowFunction(SpectrumWindowType type, double* w, int n);
// As above, built in a temporary of n doubles and narrowed; the complex forms
// put the window in the real parts and 0 in the imaginary parts. These need
// n >= 1: a negative or zero n stops with the buffer's assertion.
void BuildWindowFunction(SpectrumWindowType type, float* w, int n);
void BuildWindowFunction(SpectrumWindowType type, Cplx32f* w, int n);
void BuildWindowFunction(SpectrumWindowType type, Cplx64f* w, int n);

// Bandwidth of the window's main lobe in FFT bins (the equivalent noise
// bandwidth for flat top, Nuttall, Blackman, Hamming and rectangle); the sweep
// plans divide a resolution bandwidth by it to choose an FFT length. A type
// outside the enumeration stops with an assertion.
double GetWindowBandwidth(SpectrumWindowType type);

// Scales w so that its mean becomes 1 (w × n / sum). The complex form scales
// the real parts only, by the sum of the real parts.
void NormalizeWindow(float* w, int n);
void NormalizeWindow(double* w, int n);
void NormalizeWindow(Cplx32f* w, int n);

// Scales buf so that its largest value becomes peak. buf must not be null
// (assertion).
void NormalizeToPeak(float peak, float* buf, int n);

// Multiplies buf by the n-point Blackman window; a null buf is left alone.
// n must be at least 1 (the temporary window's assertion).
void WinBlackmanStd_64f_I(double* buf, int n);

}  // namespace DSP
