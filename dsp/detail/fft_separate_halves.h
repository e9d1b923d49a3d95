#pragma once

// The pass that turns the transform of N real points, computed as a complex
// transform of N/2 points, into the packed half spectrum (dsp/fft_32f.cpp
// gives the arithmetic); not part of the public interface.

#include "dsp/types.h"

namespace DSP::detail {

// In place on z[from .. 2 quarter - from] (quarter = N/4, 1 <= from): entry
// k and its mirror 2 quarter - k become X[k] and X[N/2 - k] times scale,
// where twiddles[k] = -j e^(-j 2 pi k / N) x scale / 2 and half = scale / 2.
// Entries below from and above their mirror (entry 0 included) are left
// alone: a caller that needs a slice of the spectrum separates only what it
// reads. Runs the widest version below that the processor has.
void SeparateHalves(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half);

// The versions, equal up to rounding, named so that the tests can run every
// one the processor has. Baseline: SSE2 on x86-64, a plain loop elsewhere.
void SeparateHalvesBaseline(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half);
#if defined(__x86_64__)
void SeparateHalvesAvx2(Cplx32f* z, const Cplx32f* twiddles, int from, int quarter, float half);
#endif

}  // namespace DSP::detail
