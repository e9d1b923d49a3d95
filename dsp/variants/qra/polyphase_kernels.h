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

// Floats per row of the real-tap layout for up factor U. A row holds every
// phase's tap twice (once for the real, once for the imaginary part of the
// sample it scales), padded with zero phases to whole 8-float vectors.
int RealRowFloats(int upFactor);

// Samples the window must hold beyond those the outputs need.
inline int WindowSlack(int upFactor) { return upFactor == 2 ? 1 : 0; }

// Writes one row in that layout from the U taps of its phases.
void PackRealRow(const float* phaseTaps, int upFactor, float* row);

// Real taps: rows from PackRealRow. For factor 2 the window holds one
// sample beyond the last one an output needs (w[n + taps − 1]); its value
// reaches no output.
void InterpolateRealTaps_32fc(const Cplx32f* w, int n, const float* rows, int taps, int upFactor,
                              Cplx32f* out);

// Complex taps: rows of U complex taps.
void InterpolateComplexTaps_32fc(const Cplx32f* w, int n, const Cplx32f* rows, int taps,
                                 int upFactor, Cplx32f* out);

}  // namespace DSP::detail
