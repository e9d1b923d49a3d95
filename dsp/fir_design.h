#pragma once

// Windowed-sinc design of linear-phase FIR taps. Frequencies are in cycles per
// sample (fractions of the sample rate, below 0.5). Lengths must be odd and the
// window WinBlackman; anything else stops with an assertion.
//
// With normalize the taps sum to 1 (gain 1 at zero frequency for the low-pass
// design). Without it the sinc carries no 2 × cutoff factor, so the gain at
// zero frequency is about 1 / (2 × cutoff).

#include "dsp/types.h"

namespace DSP {

// Low-pass taps, symmetric about len / 2 (a delay of len / 2 samples). A null
// taps pointer returns before any check.
void GetLowpassFIRTaps_64f(double* taps, int len, float cutoff, WinType winType, bool normalize);

// The 64f design, narrowed. These design into a temporary of len doubles, so
// len must be at least 1 (the temporary's assertions); the complex form puts
// the taps in the real parts and first requires cutoff < 0.5 (assertion).
void GetLowpassFIRTaps_32f(float* taps, int len, float cutoff, WinType winType, bool normalize);
void GetLowpassFIRTaps_32fc(Cplx32f* taps, int len, float cutoff, WinType winType,
                            bool normalize);

// The low-pass design with every odd-index tap negated: the response mirrored
// about a quarter of the sample rate, so the pass band starts at 0.5 − cutoff
// and, normalised, the gain at half the sample rate is 1.
void GetHighpassFIRTaps_64f(double* taps, int len, float cutoff, WinType winType, bool normalize);

// Band-pass for fLow … fHigh: the low-pass design with cutoff (fHigh − fLow) / 2,
// multiplied by 2 cos(w0 · i) with w0 = 2π (fLow + fHigh) / 2. i counts from the
// first tap, not the centre, so the taps are not symmetric; the magnitude
// response is that of the centred design (normalised: about 1 at the centre).
void GetBandpassFIRTaps_64f(double* taps, int len, double fLow, double fHigh, WinType winType,
                            bool normalize);
// The 64f band-pass design in a temporary of len doubles (len >= 1), narrowed.
void GetBandpassFIRTaps_32f(float* taps, int len, float fLow, float fHigh, WinType winType,
                            bool normalize);

// IIR designs are not offered: these leave taps untouched.
void GetLowpassIIRTaps_32f(double cutoff, double ripple, int order, float* taps);
void GetHighpassIIRTaps_32f(double cutoff, double ripple, int order, float* taps);

}  // namespace DSP
