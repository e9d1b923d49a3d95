#pragma once

// Inner loops of the polyphase interpolator (fir_interp.h); internal. They
// run once per input sample over every tap, at rates up to the generator's
// full output rate, so they get an AVX2 build beside the baseline one.
//
// Layout: the filter is P rows of taps, row r multiplying the window sample
// w[i + r] (oldest first) for input i; a row holds one tap per output phase.
// out[i·U + p] = Σ_{r<P} row_r[p] · w[i + r] for i < n and p < U.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

// Phases per row in the real-tap layout: U rounded up so that a row fills
// whole 8-float vectors (4, 8, then multiples of 16), the pad phases zero.
int PaddedPhases(int upFactor);

// Real taps: rows of 2 × PaddedPhases(U) floats, each tap twice in a row
// (once for the real, once for the imaginary part of the sample it scales).
void InterpolateRealTaps_32fc(const Cplx32f* w, int n, const float* rows, int taps, int upFactor,
                              Cplx32f* out);

// Complex taps: rows of U complex taps.
void InterpolateComplexTaps_32fc(const Cplx32f* w, int n, const Cplx32f* rows, int taps,
                                 int upFactor, Cplx32f* out);

}  // namespace DSP::detail
