#pragma once

// Inner loops of the polyphase interpolator (fir_interp.h); internal. They
// run once per input sample over every tap, at rates up to the generator's
// full output rate.
//
// Real taps work on the output stream as floats: output float f (input
// i = f / 2U, phase p, real or imaginary part c) is
//   out_f = Σ_{r<P} table[r·T + f mod T] · expanded[f + 2U·r],
// where the expanded window holds every window sample 2U times over (its
// real and imaginary part once per phase) and a table row holds each
// phase's tap for both parts, repeated to the period T = lcm(16, 2U). Every
// vector of outputs is then one plain load of taps and one of window per
// row, whatever the factor: no lane is padding and none needs a shuffle.
//
// Each output float is the same chain of products summed row by row in
// order, whichever version or group computes it, so results do not depend
// on how a stream is cut; the AVX2 and AVX-512 versions fuse each multiply
// and add (and agree bit for bit), the generic one rounds twice. One version
// per instruction set; InterpolateExpanded picks one per processor
// (detail/cpu.h); the versions are exposed for the tests.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

// Floats per table row for up factor U: lcm(16, 2U).
int TapPeriod(int upFactor);

// Writes one table row from the U taps of its phases.
void PackTapRow(const float* phaseTaps, int upFactor, float* row);

// Writes n window samples expanded: 2U floats per sample.
void ExpandWindow(const Cplx32f* w, int n, int upFactor, float* expanded);

// Floats an expanded window must hold, readable, past its samples' own.
constexpr int kExpandedSlack = 16;

// Writes the n × U outputs of the inputs whose windows start at the first n
// samples of `expanded` (which holds n + rows − 1 samples, then the slack).
void InterpolateExpanded(const float* expanded, int n, const float* table, int rows, int upFactor, Cplx32f* out);

void InterpolateExpandedGeneric(const float* expanded, int n, const float* table, int rows, int upFactor,
                                Cplx32f* out);
#if defined(__x86_64__)
void InterpolateExpandedAvx2(const float* expanded, int n, const float* table, int rows, int upFactor,
                             Cplx32f* out);  // HasAvx2Fma()
void InterpolateExpandedAvx512(const float* expanded, int n, const float* table, int rows, int upFactor,
                               Cplx32f* out);  // HasAvx512()
#endif

// Complex taps: rows of U complex taps; out[i·U + p] = Σ_r row_r[p] · w[i + r]
// over the plain window w.
void InterpolateComplexTaps_32fc(const Cplx32f* w, int n, const Cplx32f* rows, int taps,
                                 int upFactor, Cplx32f* out);

}  // namespace DSP::detail
